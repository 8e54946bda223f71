package com.kestrum.ads;

import java.lang.reflect.Proxy;
import java.util.ArrayList;
import java.util.List;

/** Calls the registered callback as the ad library does: from threads of its own. */
public final class StandInAdLibrary {
  private static AdRequestCallback callback;
  private static Ad lastAd;
  private static final List<Thread> running = new ArrayList<Thread>();

  private StandInAdLibrary() {}

  public static synchronized void reset() {
    callback = null;
    lastAd = null;
  }

  public static synchronized void setCallback(AdRequestCallback c) {
    callback = c;
  }

  public static synchronized boolean callbackIsProxy() {
    return callback != null && Proxy.isProxyClass(callback.getClass());
  }

  public static synchronized Ad lastAd() {
    return lastAd;
  }

  private static synchronized AdRequestCallback callback() {
    return callback;
  }

  private static void onThread(Runnable work) throws InterruptedException {
    Thread thread = new Thread(work, "ad-library");
    thread.start();
    thread.join();
  }

  /** A banner loaded for `adpos`, reported from a thread of the library. */
  public static void loadBanner(final int adpos, String name) throws InterruptedException {
    final Ad ad = new Ad(name);
    synchronized (StandInAdLibrary.class) {
      lastAd = ad;
    }
    onThread(
        new Runnable() {
          @Override
          public void run() {
            callback().onAdLoadWithPos(ad, adpos);
          }
        });
  }

  public static void reward(final int adpos) throws InterruptedException {
    onThread(
        new Runnable() {
          @Override
          public void run() {
            callback().onAdRewarded(adpos);
          }
        });
  }

  /** The callbacks that are only logged, and a refused reward, from one library thread. */
  public static void reportOthers() throws InterruptedException {
    onThread(
        new Runnable() {
          @Override
          public void run() {
            AdRequestCallback c = callback();
            c.onAdDataFinish(new Ad("data-ad"));
            c.onAdClicked(new Ad("clicked-ad"));
            c.onAdFail("no fill");
            c.onAdDontRewarded(3);
          }
        });
  }

  /** Starts `threads` threads that each report `each` rewards for `adpos`; see joinAll. */
  public static synchronized void startRewards(int threads, final int each, final int adpos) {
    for (int t = 0; t < threads; ++t) {
      Thread thread =
          new Thread(
              new Runnable() {
                @Override
                public void run() {
                  AdRequestCallback c = callback();
                  for (int i = 0; i < each; ++i) c.onAdRewarded(adpos);
                }
              },
              "ad-library-" + t);
      thread.start();
      running.add(thread);
    }
  }

  public static void joinAll() throws InterruptedException {
    List<Thread> threads;
    synchronized (StandInAdLibrary.class) {
      threads = new ArrayList<Thread>(running);
      running.clear();
    }
    for (Thread thread : threads) thread.join();
  }
}
