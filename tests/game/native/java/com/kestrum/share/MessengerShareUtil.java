package com.kestrum.share;

import com.kestrum.standin.Recorder;

/** Stands in for the Messenger sharing utility, a class of its own. */
public final class MessengerShareUtil {
  private MessengerShareUtil() {}

  public static void startShareMessenger(String title, String context, String param) {
    Recorder.record("startShareMessenger", "String " + title + ", String " + context + ", String " + param);
  }
}
