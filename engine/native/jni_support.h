#pragma once
// Inside the bridge: local reference frames, exceptions, strings, boxing, and the method
// resolution of java_class.h. Not for game code.
#include <jni.h>

#include <span>
#include <string>
#include <string_view>

#include "engine/native/java_object.h"

namespace engine::jni {

// Frees every local reference made inside it. Threads that never return to Java (the main
// thread of an embedded VM above all) would otherwise keep each one for good.
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv* env, jint capacity = 32);
  ~LocalFrame();
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  JNIEnv* env_;
};

// When a Java exception is pending: clears it and throws JavaError("<what>: <exception text>").
void ThrowIfPending(JNIEnv* env, std::string_view what);

// UTF-8 both ways. JNI's own string functions speak "modified UTF-8", which writes characters
// outside the BMP (emoji) as two 3-byte halves, so they go through String.getBytes instead.
jstring NewString(JNIEnv* env, std::string_view utf8);
std::string GetString(JNIEnv* env, jstring s);

// A value as a Java object (numbers and booleans boxed); a local reference or null.
jobject Box(JNIEnv* env, const JavaValue& value);
// A Java object as a value: Boolean, Integer, Long and String unboxed, anything else an object.
// Proxies receive their arguments this way.
JavaValue Unbox(JNIEnv* env, jobject object);
// A reference result or field: only strings convert, everything else stays an object.
JavaValue FromReference(JNIEnv* env, jobject object);

std::string ClassName(JNIEnv* env, jclass cls);
// Through the app's class loader when the VM was adopted with one (JavaVm::AdoptApp), otherwise
// through JNI's FindClass. A local reference; FindClass throws JavaError, TryFindClass answers null.
jclass FindClass(JNIEnv* env, std::string_view binaryName);
jclass TryFindClass(JNIEnv* env, std::string_view binaryName);

// Calls method `name` on `target` (an object, or a class for static calls) as java_class.h says.
JavaValue CallMethod(JNIEnv* env, jobject target, bool isStatic, std::string_view name,
                     std::span<const JavaValue> args);
JavaValue GetStaticField(JNIEnv* env, jclass cls, std::string_view name);

// Classes the bridge uses everywhere, as global references made once per process.
struct Classes {
  jclass object, string, boolean, integer, longClass, classClass, method, field, runtimeException;
  jclass proxy;
  jobject booleanType, intType, longType, voidType, byteType, shortType, charType;
  jobject utf8;  // java.nio.charset.StandardCharsets.UTF_8
  jmethodID objectToString, classGetMethods, classGetField, classGetName, classIsPrimitive, classIsInterface,
      classGetClassLoader;
  jmethodID methodGetName, methodGetParameterTypes, methodGetReturnType, methodGetModifiers;
  jmethodID fieldGetType, fieldGetModifiers;
  jmethodID booleanValueOf, booleanValue, integerValueOf, intValue, longValueOf, longValue;
  jmethodID stringFromBytes, stringGetBytes, proxyNewInstance;
  jmethodID classForName;  // static Class.forName(String, boolean, ClassLoader)
};
const Classes& Cached(JNIEnv* env);

}  // namespace engine::jni
