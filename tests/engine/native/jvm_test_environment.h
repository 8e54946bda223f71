#pragma once
// One JVM per test process: JNI cannot make a second one, so the first test's environment
// starts it and every test of the binary shares it. A binary registers it once, at namespace
// scope:  const auto* kJvm = testing_support::AddJvmEnvironment({KESTRUM_TEST_CLASSES});
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

::testing::Environment* AddJvmEnvironment(std::vector<std::string> classPath);

}  // namespace testing_support
