#include "engine/native/java_proxy.h"

#include <cstddef>
#include <vector>

#include "engine/log/log.h"
#include "engine/native/java_vm.h"
#include "engine/native/jni_support.h"

#if defined(__SANITIZE_THREAD__)
#define KESTRUM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRUM_THREAD_SANITIZER 1
#endif
#endif
#ifdef KESTRUM_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace engine {
namespace embedded {
extern const unsigned char kNativeInvocationHandlerClass[];
extern const std::size_t kNativeInvocationHandlerClassSize;
}  // namespace embedded

namespace {

constexpr const char* kHandlerName = "kestrum/engine/NativeInvocationHandler";

struct HandlerClass {
  jclass cls = nullptr;  // global reference, kept for the process's life
  jmethodID constructor = nullptr;
  jmethodID detach = nullptr;
};

// Calls and Detach meet on the Java handler's monitor, which ThreadSanitizer cannot see: the JVM
// takes it in code the sanitizer does not instrument. The same order is told to the sanitizer on
// the proxy's address, so a call's work is seen to come before the detach that waited for it.
void MonitorTaken([[maybe_unused]] const JavaProxy* proxy) {
#ifdef KESTRUM_THREAD_SANITIZER
  __tsan_acquire(const_cast<JavaProxy*>(proxy));
#endif
}

void MonitorLeft([[maybe_unused]] const JavaProxy* proxy) {
#ifdef KESTRUM_THREAD_SANITIZER
  __tsan_release(const_cast<JavaProxy*>(proxy));
#endif
}

struct HeldMonitor {
  explicit HeldMonitor(const JavaProxy* p) : proxy(p) { MonitorTaken(proxy); }
  ~HeldMonitor() { MonitorLeft(proxy); }
  HeldMonitor(const HeldMonitor&) = delete;
  HeldMonitor& operator=(const HeldMonitor&) = delete;
  const JavaProxy* proxy;
};

// Hands the failure to the Java caller as a RuntimeException carrying the message.
void ThrowToJava(JNIEnv* env, const std::string& message) {
  Log::Error(message);
  if (env->ExceptionCheck()) return;
  try {
    const jni::Classes& c = jni::Cached(env);
    jmethodID constructor = env->GetMethodID(c.runtimeException, "<init>", "(Ljava/lang/String;)V");
    jstring text = jni::NewString(env, message);
    auto error = static_cast<jthrowable>(env->NewObject(c.runtimeException, constructor, text));
    if (error) env->Throw(error);
  } catch (const std::exception&) {
    // Making the exception failed, which leaves a Java exception of its own pending.
  }
}

// The native half of NativeInvocationHandler.invoke0. Local references made here are freed when
// it returns to Java; the loop frees its own as it goes.
jobject JNICALL Invoke0(JNIEnv* env, jclass, jlong peer, jstring method, jobjectArray args) {
  auto* proxy = reinterpret_cast<JavaProxy*>(static_cast<intptr_t>(peer));
  const HeldMonitor held(proxy);
  std::string name;
  // No C++ exception may cross back into the JVM.
  try {
    name = jni::GetString(env, method);
    std::vector<JavaValue> values;
    const jsize count = args ? env->GetArrayLength(args) : 0;
    values.reserve(static_cast<size_t>(count));
    for (jsize i = 0; i < count; ++i) {
      jobject arg = env->GetObjectArrayElement(args, i);
      values.push_back(jni::Unbox(env, arg));
      env->DeleteLocalRef(arg);
    }
    return jni::Box(env, proxy->Invoke(name, values));
  } catch (const std::exception& e) {
    ThrowToJava(env, proxy->interfaceName() + "." + name + " failed in C++: " + e.what());
  } catch (...) {
    ThrowToJava(env, proxy->interfaceName() + "." + name + " failed in C++");
  }
  return nullptr;
}

HandlerClass MakeHandlerClass(JNIEnv* env) {
  jni::LocalFrame frame(env);
  // An app ships the class itself, found through its loader (a phone's VM cannot define JVM class
  // files); otherwise, on a desktop JVM, the embedded bytes are defined in the system class loader.
  jclass cls = jni::TryFindClass(env, kHandlerName);
  if (!cls) {
#ifdef __ANDROID__
    throw JavaError(
        "kestrum.engine.NativeInvocationHandler is not among the app's classes; "
        "the app must ship it (Android cannot define JVM class files)");
#endif
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    jni::ThrowIfPending(env, "looking up ClassLoader");
    jmethodID getSystem =
        env->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
    jni::ThrowIfPending(env, "looking up the system class loader");
    jobject loader = env->CallStaticObjectMethod(loaderClass, getSystem);
    jni::ThrowIfPending(env, "getting the system class loader");
    cls = env->DefineClass(kHandlerName, loader,
                           reinterpret_cast<const jbyte*>(embedded::kNativeInvocationHandlerClass),
                           static_cast<jsize>(embedded::kNativeInvocationHandlerClassSize));
    jni::ThrowIfPending(env, "defining kestrum.engine.NativeInvocationHandler");
  }
  static const JNINativeMethod natives[] = {
      {const_cast<char*>("invoke0"),
       const_cast<char*>("(JLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;"),
       reinterpret_cast<void*>(&Invoke0)}};
  env->RegisterNatives(cls, natives, 1);
  jni::ThrowIfPending(env, "registering NativeInvocationHandler.invoke0");
  HandlerClass h;
  h.constructor = env->GetMethodID(cls, "<init>", "(J)V");
  jni::ThrowIfPending(env, "looking up the handler's constructor");
  h.detach = env->GetMethodID(cls, "detach", "()V");
  jni::ThrowIfPending(env, "looking up the handler's detach");
  h.cls = static_cast<jclass>(env->NewGlobalRef(cls));
  return h;
}

const HandlerClass& Handler(JNIEnv* env) {
  static std::mutex mutex;
  static HandlerClass handler;
  std::lock_guard lock(mutex);
  if (!handler.cls) handler = MakeHandlerClass(env);
  return handler;
}

}  // namespace

JavaProxy::JavaProxy(std::string interfaceName) : interfaceName_(std::move(interfaceName)) {}

JavaProxy::~JavaProxy() {
  Detach();
}

JavaObject JavaProxy::JavaInstance() {
  std::lock_guard lock(mutex_);
  if (instance_) return instance_;
  JNIEnv* env = JavaVm::RequireEnv();
  jni::LocalFrame frame(env);
  const jni::Classes& c = jni::Cached(env);
  const HandlerClass& h = Handler(env);
  jclass iface = jni::FindClass(env, interfaceName_);
  const jboolean isInterface = env->CallBooleanMethod(iface, c.classIsInterface);
  jni::ThrowIfPending(env, "inspecting " + interfaceName_);
  if (!isInterface)
    throw JavaError(interfaceName_ + " is a class, not an interface: a proxy needs an interface");
  jobject loader = env->CallObjectMethod(iface, c.classGetClassLoader);
  jni::ThrowIfPending(env, "getting the class loader of " + interfaceName_);
  jobjectArray interfaces = env->NewObjectArray(1, c.classClass, iface);
  jni::ThrowIfPending(env, "making the interface list");
  jobject handler =
      env->NewObject(h.cls, h.constructor, static_cast<jlong>(reinterpret_cast<intptr_t>(this)));
  jni::ThrowIfPending(env, "making the proxy handler");
  jobject proxy = env->CallStaticObjectMethod(c.proxy, c.proxyNewInstance, loader, interfaces, handler);
  jni::ThrowIfPending(env, "making a proxy of " + interfaceName_);
  handler_ = JavaObject::FromLocal(env, handler);
  instance_ = JavaObject::FromLocal(env, proxy);
  return instance_;
}

void JavaProxy::Detach() {
  JavaObject handler;
  {
    std::lock_guard lock(mutex_);
    handler = std::move(handler_);
    handler_ = JavaObject();
  }
  if (!handler) return;
  if (JNIEnv* env = JavaVm::Env()) {
    // Takes the handler's monitor: returns once a call in flight has left Invoke.
    env->CallVoidMethod(handler.get(), Handler(env).detach);
    if (env->ExceptionCheck()) env->ExceptionClear();
    MonitorTaken(this);
  }
}

}  // namespace engine
