package com.kestrum.player;

import com.kestrum.ads.AdRequestCallback;
import com.kestrum.ads.StandInAdLibrary;
import com.kestrum.standin.Recorder;
import java.util.HashSet;
import java.util.Set;

/** The activity's native methods, recording each call with its argument types and values. */
public class StandInActivity {
  private static final Set<Integer> loaded = new HashSet<Integer>();
  private static Object lastBanner;

  /** Makes a fresh activity current and forgets everything recorded. */
  public static synchronized void install() {
    KestrumPlayer.currentActivity = new StandInActivity();
    loaded.clear();
    lastBanner = null;
    StandInAdLibrary.reset();
    Recorder.take();
  }

  public static synchronized void uninstall() {
    KestrumPlayer.currentActivity = null;
  }

  public static synchronized void setLoaded(int id) {
    loaded.add(id);
  }

  public static synchronized boolean bannerIsLastAd() {
    return lastBanner != null && lastBanner == StandInAdLibrary.lastAd();
  }

  public void showVibratorNoDelay(long shake) {
    Recorder.record("showVibratorNoDelay", "long " + shake);
  }

  public void ADSDKInit(AdRequestCallback callback) {
    Recorder.record("ADSDKInit", "AdRequestCallback");
    StandInAdLibrary.setCallback(callback);
  }

  public void Request() {
    Recorder.record("Request", "");
  }

  public void ShowAD(int id) {
    Recorder.record("ShowAD", "int " + id);
    if (id < 0) throw new IllegalArgumentException("no placement " + id);
  }

  public boolean isLoadedAD(int id) {
    Recorder.record("isLoadedAD", "int " + id);
    synchronized (StandInActivity.class) {
      return loaded.contains(id);
    }
  }

  public void addBanner(Object obj) {
    Recorder.record("addBanner", Recorder.describe(obj));
    synchronized (StandInActivity.class) {
      lastBanner = obj;
    }
  }

  public void removeBanner() {
    Recorder.record("removeBanner", "");
  }

  public void request(int id) {
    Recorder.record("request", "int " + id);
  }

  public void custom(String s, int i, long l, boolean b, Object o) {
    Recorder.record(
        "custom",
        "String " + s + ", int " + i + ", long " + l + ", boolean " + b + ", " + Recorder.describe(o));
  }
}
