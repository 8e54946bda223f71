package kestrum.app;

/** The app's stand-in for an activity: it loads the bridge and hands itself over. */
public final class Host {
  private Host() {}

  public static String run(String library) {
    System.load(library);
    return runNative(new Host());
  }

  private static native String runNative(Object activity);
}
