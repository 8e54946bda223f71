package com.kestrum.player;

/** Stands in for the engine's player class, whose static field holds the running activity. */
public final class KestrumPlayer {
  public static StandInActivity currentActivity;

  private KestrumPlayer() {}
}
