#include "tests/engine/native/jvm_test_environment.h"

#include "engine/native/java_vm.h"

namespace testing_support {
namespace {

class JvmEnvironment : public ::testing::Environment {
 public:
  explicit JvmEnvironment(std::vector<std::string> classPath) : classPath_(std::move(classPath)) {}

  void SetUp() override {
    engine::JvmOptions options;
    options.classPath = classPath_;
    // Small and checked: -Xcheck:jni turns misuse of JNI (a call with an exception pending, a
    // wrong reference kind) into a report instead of a silent fault.
    options.options = {"-Xmx64m", "-XX:+UseSerialGC", "-XX:TieredStopAtLevel=1", "-Xcheck:jni"};
    ASSERT_TRUE(engine::JavaVm::Embed(options)) << "the JVM did not start";
  }

 private:
  std::vector<std::string> classPath_;
};

}  // namespace

::testing::Environment* AddJvmEnvironment(std::vector<std::string> classPath) {
  return ::testing::AddGlobalTestEnvironment(new JvmEnvironment(std::move(classPath)));
}

}  // namespace testing_support
