package kestrum.engine;

import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;

/**
 * Forwards the calls of a proxy to the C++ object whose address it holds.
 *
 * <p>The C++ side calls {@link #detach()} before it goes away. Calls hold this handler's monitor
 * while they are in C++, so detach waits for a call in flight and no call ever reaches a freed
 * object; the price is that calls on one proxy never overlap, which the callback interfaces we
 * serve (events, one at a time) do not mind. Calls after detach return their type's default.
 *
 * <p>One class, no inner classes: the engine embeds this class file's bytes.
 */
public final class NativeInvocationHandler implements InvocationHandler {
  private long peer; // address of the C++ proxy; 0 once detached

  public NativeInvocationHandler(long peer) {
    this.peer = peer;
  }

  public synchronized void detach() {
    peer = 0;
  }

  @Override
  public Object invoke(Object proxy, Method method, Object[] args) throws Throwable {
    if (method.getDeclaringClass() == Object.class) {
      return invokeObjectMethod(proxy, method, args);
    }
    Object result = null;
    synchronized (this) {
      if (peer != 0) {
        result = invoke0(peer, method.getName(), args == null ? new Object[0] : args);
      }
    }
    return adapt(result, method.getReturnType());
  }

  // equals, hashCode and toString answer for the proxy itself; C++ never sees them.
  private static Object invokeObjectMethod(Object proxy, Method method, Object[] args) {
    switch (method.getName()) {
      case "equals":
        return proxy == args[0];
      case "hashCode":
        return System.identityHashCode(proxy);
      default:
        return "NativeProxy@" + Integer.toHexString(System.identityHashCode(proxy));
    }
  }

  // A proxy must hand back exactly the boxed type of a primitive result, never null.
  private static Object adapt(Object result, Class<?> type) {
    if (type == void.class) return null;
    if (type == long.class && result instanceof Integer) return ((Integer) result).longValue();
    if (type == int.class && result instanceof Long) return ((Long) result).intValue();
    if (result != null || !type.isPrimitive()) return result;
    if (type == boolean.class) return Boolean.FALSE;
    if (type == int.class) return 0;
    if (type == long.class) return 0L;
    if (type == double.class) return 0.0;
    if (type == float.class) return 0.0f;
    if (type == short.class) return (short) 0;
    if (type == byte.class) return (byte) 0;
    return (char) 0;
  }

  private static native Object invoke0(long peer, String method, Object[] args);
}
