package com.kestrum.ads;

/** An ad object as the ad library hands it out. */
public final class Ad {
  private final String name;

  public Ad(String name) {
    this.name = name;
  }

  public static Ad named(String name) {
    return new Ad(name);
  }

  @Override
  public String toString() {
    return name;
  }
}
