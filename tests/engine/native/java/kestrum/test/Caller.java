package kestrum.test;

import java.util.ArrayList;
import java.util.List;

/** Calls a listener the way a native library would: directly, from its own threads, later. */
public final class Caller {
  private static Listener stored;

  private Caller() {}

  public static void callEvent(Listener l) {
    l.onEvent("广告 😀", -5, 1L << 40, true, new Target("arg"));
  }

  public static String callAll(Listener l) {
    return l.compute(20) + " " + l.wide() + " " + l.describe(new Target("d"));
  }

  public static String objectMethods(Listener l) {
    return l.equals(l)
        + " "
        + (l.hashCode() == System.identityHashCode(l))
        + " "
        + l.toString().startsWith("NativeProxy@");
  }

  public static String computeCatching(Listener l, int x) {
    try {
      return "returned " + l.compute(x);
    } catch (RuntimeException e) {
      return "caught " + e.getMessage();
    }
  }

  public static void store(Listener l) {
    stored = l;
  }

  public static int computeStored(int x) {
    return stored.compute(x);
  }

  /** Each thread calls compute(i) `each` times; returns how many answers were wrong. */
  public static int computeFromThreads(final Listener l, int threads, final int each)
      throws InterruptedException {
    final int[] wrong = new int[threads];
    List<Thread> started = new ArrayList<Thread>();
    for (int t = 0; t < threads; ++t) {
      final int index = t;
      Thread thread =
          new Thread(
              new Runnable() {
                @Override
                public void run() {
                  for (int i = 0; i < each; ++i) {
                    if (l.compute(i) != i + 1) wrong[index]++;
                  }
                }
              });
      thread.start();
      started.add(thread);
    }
    int total = 0;
    for (int t = 0; t < threads; ++t) {
      started.get(t).join();
      total += wrong[t];
    }
    return total;
  }
}
