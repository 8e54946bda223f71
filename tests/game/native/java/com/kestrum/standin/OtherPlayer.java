package com.kestrum.standin;

import com.kestrum.player.StandInActivity;

/** A player class under another name and field, for the settings file. */
public final class OtherPlayer {
  public static StandInActivity activity;

  private OtherPlayer() {}

  public static void install() {
    activity = new StandInActivity();
  }
}
