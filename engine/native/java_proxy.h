#pragma once
// A C++ object behind a Java interface. JavaInstance() is a java.lang.reflect.Proxy of the
// interface whose calls arrive in Invoke, by method name with the arguments unboxed (see
// JavaValue), on the thread that made them: native libraries call back on threads of their own.
//
// The Java side may keep the proxy longer than this object lives. Detaching clears the Java
// handler's pointer under its lock, after which the proxy's calls return defaults; a call in
// flight is waited for, so Invoke never runs on a destroyed object.
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "engine/native/java_object.h"

namespace engine {

class JavaProxy {
 public:
  // `interfaceName` is the binary name of a Java interface; nothing is looked up until the
  // Java object is first needed, so a proxy can be made without a VM.
  explicit JavaProxy(std::string interfaceName);
  virtual ~JavaProxy();
  JavaProxy(const JavaProxy&) = delete;
  JavaProxy& operator=(const JavaProxy&) = delete;

  const std::string& interfaceName() const { return interfaceName_; }

  // The Java object implementing the interface, made on first use. Throws JavaError when there
  // is no VM or the name is not that of an interface.
  JavaObject JavaInstance();

  // One call of an interface method; the result is converted to the method's result type (null
  // for void). An exception thrown here is logged and reaches the Java caller as a
  // RuntimeException. equals, hashCode and toString are answered in Java and never come here.
  virtual JavaValue Invoke(std::string_view method, std::span<const JavaValue> args) = 0;

 protected:
  // A derived class whose Invoke uses its own members calls this first in its destructor, so
  // no call runs while those members are torn down. Calling it again does nothing.
  void Detach();

 private:
  std::string interfaceName_;
  std::mutex mutex_;     // JavaInstance and Detach may run on different threads
  JavaObject instance_;  // the proxy; null until first needed
  JavaObject handler_;   // its kestrum.engine.NativeInvocationHandler; null once detached
};

}  // namespace engine
