/*
 * Implements the two types that cross the bridge. JavaObject shares one global reference among its
 * copies; JavaValue wraps a variant whose active alternative decides its Java type. The As
 * functions convert nothing between numbers, and a wrong kind ends in Mismatch, which throws.
 */
#include "engine/native/java_object.h"

#include "engine/native/java_vm.h"
#include "engine/native/jni_support.h"

namespace engine {

std::string_view JavaTypeName(JavaType type) {
  switch (type) {
    case JavaType::Null:
      return "null";
    case JavaType::Bool:
      return "boolean";
    case JavaType::Int:
      return "int";
    case JavaType::Long:
      return "long";
    case JavaType::String:
      return "String";
    case JavaType::Object:
      return "object";
  }
  return "null";
}

// ---- JavaObject ----------------------------------------------------------------------------

JavaObject JavaObject::FromLocal(JNIEnv* env, jobject local) {
  if (!local) return {};
  jobject global = env->NewGlobalRef(local);
  if (!global) throw JavaError("out of Java global references");
  // The last copy may go on any thread; Env attaches it if it must.
  return JavaObject(std::shared_ptr<_jobject>(global, [](jobject ref) {
    // With no environment to be had, the reference is left alone, since a deleter has no way to
    // report failure.
    if (JNIEnv* e = JavaVm::Env()) e->DeleteGlobalRef(ref);
  }));
}

bool JavaObject::IsSameObject(const JavaObject& other) const {
  // Two nulls are the same and a null never equals an object; neither case needs a VM.
  if (!*this || !other) return !*this && !other;
  // Two global references to one object may differ as pointers, so the VM has to compare them.
  return JavaVm::RequireEnv()->IsSameObject(get(), other.get()) != 0;
}

std::string JavaObject::ToString() const {
  if (!*this) return "null";
  JNIEnv* env = JavaVm::RequireEnv();
  jni::LocalFrame frame(env);
  auto text = static_cast<jstring>(env->CallObjectMethod(get(), jni::Cached(env).objectToString));
  // Must come before further JNI work: most JNI calls are not allowed while an exception is
  // pending.
  jni::ThrowIfPending(env, "toString");
  // A Java toString() may itself return null.
  return text ? jni::GetString(env, text) : "null";
}

JavaValue JavaObject::CallWith(std::string_view method, std::span<const JavaValue> args) const {
  return jni::CallMethod(JavaVm::RequireEnv(), get(), false, method, args);
}

// ---- JavaValue -----------------------------------------------------------------------------

JavaValue::JavaValue(JavaObject v) {
  // A null object leaves the variant at monostate, so type() reports Null rather than Object.
  if (v) v_ = std::move(v);
}

JavaType JavaValue::type() const {
  // The numbers follow the order of alternatives in Storage and must change with it.
  // JavaValue(int32_t{7}) holds index 2, hence Int.
  switch (v_.index()) {
    case 1:
      return JavaType::Bool;
    case 2:
      return JavaType::Int;
    case 3:
      return JavaType::Long;
    case 4:
      return JavaType::String;
    case 5:
      return JavaType::Object;
    default:
      return JavaType::Null;
  }
}

namespace {
[[noreturn]] void Mismatch(JavaType want, JavaType have) {
  throw JavaError("expected a Java " + std::string(JavaTypeName(want)) + " value, got " +
                  std::string(JavaTypeName(have)));
}
}  // namespace

bool JavaValue::AsBool() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b;
  Mismatch(JavaType::Bool, type());
}

int32_t JavaValue::AsInt() const {
  if (const int32_t* i = std::get_if<int32_t>(&v_)) return *i;
  Mismatch(JavaType::Int, type());
}

// An int is not widened: on a value holding int32_t 7 this throws "expected a Java long value, got
// int".
int64_t JavaValue::AsLong() const {
  if (const int64_t* l = std::get_if<int64_t>(&v_)) return *l;
  Mismatch(JavaType::Long, type());
}

// The reference points into this value and lasts only as long as it does.
const std::string& JavaValue::AsString() const {
  if (const std::string* s = std::get_if<std::string>(&v_)) return *s;
  Mismatch(JavaType::String, type());
}

JavaObject JavaValue::AsObject() const {
  switch (type()) {
    case JavaType::Null:
      return {};
    case JavaType::Object:
      return std::get<JavaObject>(v_);
    case JavaType::String: {
      JNIEnv* env = JavaVm::RequireEnv();
      jni::LocalFrame frame(env);
      // Each call makes another Java string, so two results from one value are equal in text but
      // not the same object.
      return JavaObject::FromLocal(env, jni::NewString(env, std::get<std::string>(v_)));
    }
    // Booleans and numbers are refused here, not boxed.
    default:
      Mismatch(JavaType::Object, type());
  }
}

std::string JavaValue::ToString() const {
  switch (type()) {
    case JavaType::Null:
      return "null";
    case JavaType::Bool:
      return AsBool() ? "true" : "false";
    case JavaType::Int:
      return std::to_string(AsInt());
    case JavaType::Long:
      return std::to_string(AsLong());
    case JavaType::String:
      return AsString();
    case JavaType::Object:
      // Calls into Java, so unlike the other cases it can throw JavaError.
      return std::get<JavaObject>(v_).ToString();
  }
  return "null";
}

}  // namespace engine
