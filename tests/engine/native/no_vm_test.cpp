// Without a VM, as the game runs on the desktop: lookups refuse, proxies wait, values still work.
#include <gtest/gtest.h>

#include "engine/native/java_class.h"
#include "engine/native/java_proxy.h"
#include "engine/native/java_vm.h"

namespace {

using engine::JavaError;
using engine::JavaValue;

// The rest of the test holds only without a VM, so the assertion stops it at once if one is
// running in this process.
TEST(NoVmTest, LookupsRefuseWithAClearError) {
  ASSERT_FALSE(engine::JavaVm::Available());
  EXPECT_EQ(engine::JavaVm::Env(), nullptr);
  try {
    engine::JavaClass::Find("java.lang.String");
    FAIL() << "no JavaError";
  } catch (const JavaError& e) {
    EXPECT_STREQ(e.what(), "no Java VM");
  }
  // A default-made JavaClass stands for no class, and calling through it throws too, rather than
  // using a null environment.
  EXPECT_THROW(engine::JavaClass().CallStatic("x"), JavaError);
}

// Construction needs only the interface name. The Java side is asked for in JavaInstance, which is
// where the missing VM shows.
TEST(NoVmTest, AProxyIsMadeWithoutAVmAndRefusesItsJavaObject) {
  class Listener final : public engine::JavaProxy {
   public:
    Listener() : JavaProxy("kestrum.test.Listener") {}
    JavaValue Invoke(std::string_view, std::span<const JavaValue>) override { return {}; }
  } listener;
  EXPECT_EQ(listener.interfaceName(), "kestrum.test.Listener");
  EXPECT_THROW(listener.JavaInstance(), JavaError);
}

TEST(JavaValueTest, KindsAndTexts) {
  struct Case {
    JavaValue value;
    engine::JavaType type;
    const char* text;
  };
  // An empty JavaObject takes the kind Null, just like a default JavaValue. 1 << 40 is
  // 1099511627776, past 32 bits, so that case would show a Long cut down to an Int.
  const Case cases[] = {
      {JavaValue(), engine::JavaType::Null, "null"},
      {true, engine::JavaType::Bool, "true"},
      {int32_t{-3}, engine::JavaType::Int, "-3"},
      {int64_t{1} << 40, engine::JavaType::Long, "1099511627776"},
      {"text", engine::JavaType::String, "text"},
      {engine::JavaObject(), engine::JavaType::Null, "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.type(), c.type) << c.text;
    EXPECT_EQ(c.value.ToString(), c.text);
  }
}

TEST(JavaValueTest, AskingForAnotherKindNamesBoth) {
  const JavaValue value("text");
  try {
    value.AsInt();
    FAIL() << "no JavaError";
  } catch (const JavaError& e) {
    EXPECT_STREQ(e.what(), "expected a Java int value, got String");
  }
  // Kinds must match exactly: even an Int holding 1 is not widened to Long. Null is the exception
  // for AsObject, which gives an empty object instead of throwing.
  EXPECT_THROW(JavaValue(int32_t{1}).AsLong(), JavaError);
  EXPECT_FALSE(JavaValue().AsObject());
}

}  // namespace
