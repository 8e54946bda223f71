package kestrum.app;

/** A callback interface of the app, implemented in C++ through a proxy. */
public interface Callback {
  String onResult(String what, int code);
}
