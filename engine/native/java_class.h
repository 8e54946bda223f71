#pragma once
// A Java class looked up by name: its public static fields and static methods.
//
// Methods are chosen by name and by the arguments given, the way a call site in Java would pick
// an overload: a public method with that name and that many parameters, each of which accepts
// its argument. Exact types win over boxing (int32_t -> int before Integer or Object), so
// "ShowAD" with an int32_t reaches ShowAD(int) and "showVibratorNoDelay" with an int64_t reaches
// showVibratorNoDelay(long). Integers never widen: an int32_t does not reach a long parameter.
// Strings reach String (or CharSequence, Object); objects reach any type they are an instance of;
// null reaches any reference type. Results come back as the method's declared type: boolean,
// int (byte, short, char widen to it), long, String, other objects. float and double results are
// refused.
#include <string_view>

#include "engine/native/java_object.h"

namespace engine {

class JavaClass {
 public:
  JavaClass() = default;  // no class
  // `name` is a binary name with dots ("com.kestrum.player.KestrumPlayer"); nested classes use $.
  // Throws JavaError when there is no VM or no such class.
  static JavaClass Find(std::string_view name);

  explicit operator bool() const { return static_cast<bool>(class_); }
  const JavaObject& object() const { return class_; }
  const std::string& name() const { return name_; }

  // The value of the public static field `field`, as R (see JavaValue::As).
  template <class R>
  R GetStatic(std::string_view field) const {
    return GetStaticValue(field).template As<R>();
  }
  JavaValue GetStaticValue(std::string_view field) const;

  template <class R = void, class... A>
  R CallStatic(std::string_view method, const A&... args) const {
    const JavaValue values[] = {JavaValue(args)..., JavaValue()};
    return CallStaticWith(method, std::span<const JavaValue>(values, sizeof...(A))).template As<R>();
  }
  JavaValue CallStaticWith(std::string_view method, std::span<const JavaValue> args) const;

 private:
  JavaObject class_;  // the java.lang.Class object
  std::string name_;
};

}  // namespace engine
