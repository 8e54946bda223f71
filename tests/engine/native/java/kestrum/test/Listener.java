package kestrum.test;

/** A callback interface that C++ implements through a proxy. */
public interface Listener {
  void onEvent(String name, int a, long b, boolean c, Object d);

  int compute(int x);

  long wide();

  String describe(Object o);
}
