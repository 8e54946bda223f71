package com.kestrum.standin;

import java.util.ArrayList;
import java.util.List;

/** What the stand-ins were called with, one line per call: "ShowAD(int 21)". */
public final class Recorder {
  private static final List<String> calls = new ArrayList<String>();

  private Recorder() {}

  public static synchronized void record(String method, String args) {
    calls.add(method + "(" + args + ")");
  }

  /** The calls so far, one per line, and forgets them. */
  public static synchronized String take() {
    StringBuilder out = new StringBuilder();
    for (String call : calls) out.append(call).append('\n');
    calls.clear();
    return out.toString();
  }

  public static String describe(Object o) {
    return o == null ? "null" : o.getClass().getSimpleName() + " " + o;
  }
}
