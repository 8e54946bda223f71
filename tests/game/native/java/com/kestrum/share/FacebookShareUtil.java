package com.kestrum.share;

import com.kestrum.standin.Recorder;

/** Stands in for the Facebook sharing utility. */
public final class FacebookShareUtil {
  private static String failWith;

  private FacebookShareUtil() {}

  public static synchronized void failNext(String message) {
    failWith = message;
  }

  public static void startShareFB(String text) {
    Recorder.record("startShareFB", "String " + text);
    synchronized (FacebookShareUtil.class) {
      String message = failWith;
      failWith = null;
      if (message != null) throw new IllegalStateException(message);
    }
  }
}
