package kestrum.app;

/** A class only the app's loader knows, with a static call and a callback. */
public final class Ads {
  private Ads() {}

  public static int twice(int x) {
    return 2 * x;
  }

  public static String callBack(Callback callback, String what) {
    return callback.onResult(what, 7);
  }
}
