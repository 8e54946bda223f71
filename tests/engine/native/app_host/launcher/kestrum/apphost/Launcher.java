package kestrum.apphost;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * Starts the app the way a phone does: its classes come from a loader of their own (not the
 * system class path), and one of them loads the native bridge with System.load.
 *
 * <p>Arguments: the app's class folder, the bridge library. Exits 0 when the app answers "ok".
 */
public final class Launcher {
  private Launcher() {}

  public static void main(String[] args) throws Exception {
    URL[] urls = {new File(args[0]).toURI().toURL()};
    // Parent: the bootstrap loader only, so the app's classes are visible through this loader alone.
    try (URLClassLoader app = new URLClassLoader(urls, null)) {
      Class<?> host = Class.forName("kestrum.app.Host", true, app);
      String answer = (String) host.getMethod("run", String.class).invoke(null, args[1]);
      System.out.println("bridge: " + answer);
      System.exit("ok".equals(answer) ? 0 : 1);
    }
  }
}
