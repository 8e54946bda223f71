#pragma once
// Java objects and the values that cross the bridge. A JavaObject holds a global reference, so it
// may be kept, copied and used on any thread; a JavaValue is what a call takes or returns: null,
// a boolean, a 32- or 64-bit integer, a string (UTF-8 on our side) or an object.
#include <jni.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// Anything the Java side refuses: no VM, a missing class, method or field, a Java exception
// (its text is in what()), a result of another kind than the one asked for.
class JavaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class JavaType { Null, Bool, Int, Long, String, Object };
std::string_view JavaTypeName(JavaType type);

class JavaValue;

class JavaObject {
 public:
  JavaObject() = default;  // null
  // Takes a new global reference to `local`, which stays the caller's to release.
  static JavaObject FromLocal(JNIEnv* env, jobject local);

  jobject get() const { return ref_.get(); }
  explicit operator bool() const { return ref_ != nullptr; }
  bool IsSameObject(const JavaObject& other) const;
  // The object's toString(); "null" for a null reference.
  std::string ToString() const;

  // Calls the public instance method `method` that takes these arguments (see java_class.h for
  // how a method is chosen). R is void, bool, int32_t, int64_t, std::string, JavaObject or JavaValue.
  template <class R = void, class... A>
  R Call(std::string_view method, const A&... args) const;
  JavaValue CallWith(std::string_view method, std::span<const JavaValue> args) const;

 private:
  explicit JavaObject(std::shared_ptr<_jobject> ref) : ref_(std::move(ref)) {}
  std::shared_ptr<_jobject> ref_;  // global reference; deleted with the last copy
};

class JavaValue {
 public:
  using Storage = std::variant<std::monostate, bool, int32_t, int64_t, std::string, JavaObject>;

  JavaValue() = default;  // null
  JavaValue(bool v) : v_(v) {}
  JavaValue(int32_t v) : v_(v) {}
  JavaValue(int64_t v) : v_(v) {}
  JavaValue(std::string v) : v_(std::move(v)) {}
  JavaValue(std::string_view v) : v_(std::string(v)) {}
  JavaValue(const char* v) : v_(std::string(v)) {}
  JavaValue(JavaObject v);  // a null object is the null value
  // Any other pointer would silently become a bool.
  template <class T>
  JavaValue(T*) = delete;

  JavaType type() const;
  bool IsNull() const { return type() == JavaType::Null; }
  const Storage& storage() const { return v_; }

  // Each throws JavaError naming both kinds when the value is of another kind. AsObject accepts
  // null (a null object) and strings (a new Java string).
  bool AsBool() const;
  int32_t AsInt() const;
  int64_t AsLong() const;
  const std::string& AsString() const;
  JavaObject AsObject() const;

  // Readable text for logs: the number, the string, the object's toString(), "null".
  std::string ToString() const;

  // The value as R, one of the result types of Call.
  template <class R>
  R As() const {
    if constexpr (std::is_void_v<R>)
      return;
    else if constexpr (std::is_same_v<R, JavaValue>)
      return *this;
    else if constexpr (std::is_same_v<R, bool>)
      return AsBool();
    else if constexpr (std::is_same_v<R, int32_t>)
      return AsInt();
    else if constexpr (std::is_same_v<R, int64_t>)
      return AsLong();
    else if constexpr (std::is_same_v<R, std::string>)
      return AsString();
    else if constexpr (std::is_same_v<R, JavaObject>)
      return AsObject();
    else
      static_assert(sizeof(R) == 0, "not a Java result type");
  }

 private:
  Storage v_;
};

template <class R, class... A>
R JavaObject::Call(std::string_view method, const A&... args) const {
  const JavaValue values[] = {JavaValue(args)..., JavaValue()};  // the last one keeps the array non-empty
  return CallWith(method, std::span<const JavaValue>(values, sizeof...(A))).template As<R>();
}

}  // namespace engine
