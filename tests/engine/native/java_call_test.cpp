// Class lookup, static fields and calls by name against a real JVM (fixtures in java/).
#include <gtest/gtest.h>

#include <thread>

#include "engine/native/java_class.h"
#include "engine/native/java_vm.h"
#include "tests/engine/native/jvm_test_environment.h"

namespace {

using engine::JavaClass;
using engine::JavaError;
using engine::JavaObject;
using engine::JavaValue;

// Calls into a real JVM by class and method name, then checks what arrived in Java and what came
// back. This initializer registers the JVM environment, with the fixture classes, before any test
// runs. The fixture looks up kestrum.test.Target and makes one instance; many of its methods leave
// a text naming the method or parameter type that ran and the values it got, which takeLast hands
// back for comparison. Other tests check return values, static fields and refusals, which surface
// as JavaError.
const auto* kJvm = testing_support::AddJvmEnvironment({KESTRUM_TEST_CLASSES});

class JavaCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    targetClass = JavaClass::Find("kestrum.test.Target");
    target = targetClass.CallStatic<JavaObject>("make", "t");
    // Discards text left by earlier calls, so that a test cannot mistake it for the result of its
    // own call.
    TakeLast();
  }
  // Goes through the class and not through target, so it works whichever object received the call.
  std::string TakeLast() { return targetClass.CallStatic<std::string>("takeLast"); }

  JavaClass targetClass;
  JavaObject target;
};

TEST_F(JavaCallTest, ArgumentsReachJavaWithTheirTypes) {
  const JavaObject other = targetClass.CallStatic<JavaObject>("make", "other");
  struct Case {
    const char* method;
    JavaValue arg;
    // The declared parameter type and then the value. For takeObject the runtime class stands
    // between them, which shows how a primitive was boxed: int32_t 5 becomes an Integer, int64_t 5
    // a Long.
    const char* arrived;
  };
  // The numbers sit at edges. The smallest int is written as -2147483647 - 1 because 2147483648
  // does not fit an int literal; 1 << 40 needs more than 32 bits; 9007199254740993 is 2^53 + 1,
  // which a double cannot hold, so a detour through floating point would show.
  const Case cases[] = {
      {"takeInt", int32_t{-2147483647 - 1}, "int -2147483648"},
      {"takeLong", int64_t{1} << 40, "long 1099511627776"},
      {"takeLong", int64_t{-9007199254740993}, "long -9007199254740993"},
      {"takeBool", true, "boolean true"},
      {"takeBool", false, "boolean false"},
      {"takeString", "hello", "String hello"},
      {"takeString", JavaValue(), "String null"},
      {"takeObject", other, "Object Target Target(other)"},
      {"takeObject", int32_t{5}, "Object Integer 5"},
      {"takeObject", int64_t{5}, "Object Long 5"},
      {"takeObject", true, "Object Boolean true"},
      {"takeObject", "s", "Object String s"},
      {"takeObject", JavaValue(), "Object null"},
      {"takeTarget", other, "Target Target(other)"},
      {"takeInteger", int32_t{9}, "Integer 9"},
      {"takeChars", "chars", "CharSequence chars"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.arg.ToString());
    target.CallWith(c.method, std::span<const JavaValue>(&c.arg, 1));
    EXPECT_EQ(TakeLast(), c.arrived);
  }
}

TEST_F(JavaCallTest, OverloadsAreChosenByArgumentType) {
  const JavaObject other = targetClass.CallStatic<JavaObject>("make", "o");
  target.Call("over", int32_t{1});
  EXPECT_EQ(TakeLast(), "over(int 1)");
  // The value is the same as before, so only the C++ type of the argument can select the long
  // overload.
  target.Call("over", int64_t{1});
  EXPECT_EQ(TakeLast(), "over(long 1)");
  target.Call("over", "s");
  EXPECT_EQ(TakeLast(), "over(Object s)");
  // A Target would also fit the Object overload; the more specific parameter type has to win.
  target.Call("over", other);
  EXPECT_EQ(TakeLast(), "over(Target Target(o))");
  // Resolved calls are remembered per argument class: an object of another class is matched anew.
  target.Call("over", targetClass.object());
  EXPECT_EQ(TakeLast(), "over(Object class kestrum.test.Target)");
  // Going back to a Target checks that the call with a class object did not replace the choice
  // made for Targets.
  target.Call("over", other);
  EXPECT_EQ(TakeLast(), "over(Target Target(o))");
  target.Call("mixed", int32_t{1}, int64_t{2}, false, "d", other);
  EXPECT_EQ(TakeLast(), "mixed 1 2 false d Target(o)");
  target.Call("none");
  EXPECT_EQ(TakeLast(), "none");
}

TEST_F(JavaCallTest, ResultsComeBackAsDeclared) {
  EXPECT_EQ(target.Call<int32_t>("twice", int32_t{21}), 42);
  EXPECT_EQ(target.Call<int64_t>("big"), int64_t{1} << 50);
  EXPECT_TRUE(target.Call<bool>("isEven", int32_t{4}));
  EXPECT_FALSE(target.Call<bool>("isEven", int32_t{3}));
  EXPECT_EQ(target.Call<std::string>("echo", "back"), "back");
  EXPECT_EQ(target.Call<int32_t>("small"), 12);
  // The result is read as an int holding the character's code, 65 for 'A'.
  EXPECT_EQ(target.Call<int32_t>("letter"), 'A');
  EXPECT_TRUE(target.Call<JavaObject>("self").IsSameObject(target));
  // A null result is not an error: it reads as a JavaObject that tests false, or as a JavaValue
  // that is null.
  EXPECT_FALSE(target.Call<JavaObject>("nothing"));
  EXPECT_TRUE(target.Call<JavaValue>("nothing").IsNull());
  EXPECT_EQ(target.ToString(), "Target(t)");
}

// JNI's own string calls use modified UTF-8, which breaks characters outside the BMP and NULs.
TEST_F(JavaCallTest, StringsCrossAsUtf8) {
  // The NUL is appended as a char because a string built from a plain literal stops at the first
  // NUL.
  const std::string text = std::string("广告 😀 a") + '\0' + "b";
  EXPECT_EQ(target.Call<std::string>("echo", text), text);
  // Java stores this emoji as two UTF-16 units, yet it must count as one code point.
  EXPECT_EQ(targetClass.CallStatic<int32_t>("codePoints", "😀"), 1);
  // The explicit length 3 carries the NUL across; without it the view would end after "a" and the
  // count would be 1.
  EXPECT_EQ(targetClass.CallStatic<int32_t>("codePoints", std::string_view("a\0b", 3)), 3);
}

TEST_F(JavaCallTest, StaticFieldsReadAsDeclared) {
  EXPECT_EQ(targetClass.GetStatic<int32_t>("staticInt"), 7);
  EXPECT_EQ(targetClass.GetStatic<int64_t>("staticLong"), int64_t{1} << 40);
  EXPECT_TRUE(targetClass.GetStatic<bool>("staticBool"));
  EXPECT_EQ(targetClass.GetStatic<std::string>("staticString"), "static 广告");
  EXPECT_EQ(targetClass.GetStatic<JavaObject>("staticObject").ToString(), "Target(held)");
  // A static field holding null reads as an empty object, unlike a missing field, which is
  // refused.
  EXPECT_FALSE(targetClass.GetStatic<JavaObject>("staticNull"));
  EXPECT_EQ(targetClass.GetStatic<int32_t>("staticShort"), 12);
}

// Every refusal is a JavaError naming what was wrong, and the VM is usable right after it.
TEST_F(JavaCallTest, RefusalsAreJavaErrors) {
  struct Case {
    const char* what;
    // Wrapping the call defers it, so building the table throws nothing and each refusal happens
    // inside the try below.
    std::function<void()> call;
    const char* message;
  };
  // Argument types have to match exactly: an int is not widened to long, as Java source would
  // allow. Messages for unmatched calls list the argument types as they were seen, for example
  // takeLong(int).
  const Case cases[] = {
      {"missing class", [] { JavaClass::Find("kestrum.test.Missing"); },
       "no Java class kestrum.test.Missing"},
      {"missing method", [&] { target.Call("missing", int32_t{1}); },
       "no public method kestrum.test.Target.missing(int)"},
      {"no widening", [&] { target.Call("takeLong", int32_t{1}); }, "takeLong(int)"},
      {"no narrowing", [&] { target.Call("takeInt", int64_t{1}); }, "takeInt(long)"},
      {"primitive null", [&] { target.Call("takeInt", JavaValue()); }, "takeInt(null)"},
      {"static as instance", [&] { target.Call<int32_t>("codePoints", "x"); }, "codePoints(String)"},
      {"instance as static", [&] { targetClass.CallStatic("none"); }, "no public static method"},
      {"Java exception", [&] { target.Call("fail", "boom"); }, "java.lang.IllegalStateException: boom"},
      {"double result", [&] { target.Call("ratio"); }, "floating-point"},
      {"wrong result kind", [&] { target.Call<bool>("twice", int32_t{1}); },
       "expected a Java boolean value, got int"},
      {"missing field", [&] { targetClass.GetStatic<int32_t>("missing"); },
       "no public field kestrum.test.Target.missing"},
      {"instance field", [&] { targetClass.GetStatic<int32_t>("instanceField"); }, "is not static"},
      {"double field", [&] { targetClass.GetStatic<int32_t>("staticDouble"); }, "floating-point"},
      {"null target", [] { JavaObject().Call("none"); }, "null object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // Reached only when the call returned normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no JavaError";
    } catch (const JavaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // JNI forbids most calls while a Java exception is pending, so an ordinary call right after
    // each refusal shows that none was left behind.
    EXPECT_EQ(target.Call<int32_t>("twice", int32_t{2}), 4);
  }
}

TEST_F(JavaCallTest, ObjectsWorkOnOtherThreadsAndOutliveTheirCopies) {
  JavaObject copy = target;
  // Drops the fixture's own reference, so copy alone has to keep the Java object reachable.
  target = JavaObject();
  std::string text;
  int32_t twice = 0;
  // A JNIEnv and local references are valid only on their own thread, so copy must work without
  // either from the thread that made it.
  std::thread worker([&] {
    text = copy.ToString();
    twice = copy.Call<int32_t>("twice", int32_t{8});
  });
  worker.join();
  EXPECT_EQ(text, "Target(t)");
  EXPECT_EQ(twice, 16);
}

TEST(JavaVmTest, EmbeddingAgainKeepsTheRunningVm) {
  JavaVM* vm = engine::JavaVm::Get();
  // Embed with an empty argument must report success while a VM is already running, and leave the
  // same pointer in place.
  EXPECT_TRUE(engine::JavaVm::Embed({}));
  EXPECT_EQ(engine::JavaVm::Get(), vm);
}

}  // namespace
