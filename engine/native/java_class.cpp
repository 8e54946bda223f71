/*
 * Resolves a class by name once, then reads static fields and calls static methods through the
 * kept reference, throwing JavaError when no class is held.
 */
#include "engine/native/java_class.h"

#include "engine/native/java_vm.h"
#include "engine/native/jni_support.h"

namespace engine {

JavaClass JavaClass::Find(std::string_view name) {
  JNIEnv* env = JavaVm::RequireEnv();
  jni::LocalFrame frame(env);
  JavaClass out;
  // FromLocal takes a global reference, so the class outlives this call's local one.
  out.class_ = JavaObject::FromLocal(env, jni::FindClass(env, name));
  out.name_ = std::string(name);
  return out;
}

JavaValue JavaClass::GetStaticValue(std::string_view field) const {
  if (!*this) throw JavaError("reading " + std::string(field) + " of no class");
  return jni::GetStaticField(JavaVm::RequireEnv(), static_cast<jclass>(class_.get()), field);
}

JavaValue JavaClass::CallStaticWith(std::string_view method, std::span<const JavaValue> args) const {
  if (!*this) throw JavaError("calling " + std::string(method) + " on no class");
  // `true` asks for a static method; JavaObject::CallWith passes false.
  return jni::CallMethod(JavaVm::RequireEnv(), class_.get(), true, method, args);
}

}  // namespace engine
