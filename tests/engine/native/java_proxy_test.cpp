// C++ objects behind Java interfaces, called from Java and from Java's own threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "engine/log/log.h"
#include "engine/native/java_class.h"
#include "engine/native/java_proxy.h"

namespace {

using engine::JavaClass;
using engine::JavaError;
using engine::JavaObject;
using engine::JavaValue;

// A number per thread that is never given to another: glibc hands an ended thread's id (its
// stack address) to the next one, so counting std::thread::id values undercounts threads that
// did not overlap.
int ThreadSerial() {
  static std::atomic<int> next{0};
  thread_local const int serial = next.fetch_add(1);
  return serial;
}

// Records the calls it gets; compute(x) answers x + 1, or throws for x < 0.
class RecordingListener final : public engine::JavaProxy {
 public:
  RecordingListener() : JavaProxy("kestrum.test.Listener") {}
  explicit RecordingListener(std::atomic<int>* outside) : RecordingListener() { answered = outside; }
  ~RecordingListener() override { Detach(); }

  JavaValue Invoke(std::string_view method, std::span<const JavaValue> args) override {
    calls.fetch_add(1);
    if (answered) answered->fetch_add(1);
    {
      std::lock_guard lock(mutex);
      threads.insert(ThreadSerial());
      lastMethod = std::string(method);
      lastArgs.assign(args.begin(), args.end());
    }
    if (method == "compute") {
      if (args[0].AsInt() < 0) throw std::runtime_error("negative input");
      return args[0].AsInt() + 1;
    }
    if (method == "wide") return int64_t{1} << 42;
    if (method == "describe") return "seen " + args[0].ToString();
    return {};
  }

  std::atomic<int> calls{0};
  std::atomic<int>* answered = nullptr;  // counts calls past this object's life
  std::mutex mutex;
  std::set<int> threads;  // ThreadSerial of every calling thread
  std::string lastMethod;
  std::vector<JavaValue> lastArgs;
};

class JavaProxyTest : public ::testing::Test {
 protected:
  JavaClass caller = JavaClass::Find("kestrum.test.Caller");
};

TEST_F(JavaProxyTest, CallsArriveByNameWithUnboxedArguments) {
  RecordingListener listener;
  caller.CallStatic("callEvent", listener.JavaInstance());
  ASSERT_EQ(listener.lastMethod, "onEvent");
  ASSERT_EQ(listener.lastArgs.size(), 5u);
  EXPECT_EQ(listener.lastArgs[0].AsString(), "广告 😀");
  EXPECT_EQ(listener.lastArgs[1].AsInt(), -5);
  EXPECT_EQ(listener.lastArgs[2].AsLong(), int64_t{1} << 40);
  EXPECT_TRUE(listener.lastArgs[3].AsBool());
  EXPECT_EQ(listener.lastArgs[4].AsObject().ToString(), "Target(arg)");
}

TEST_F(JavaProxyTest, ResultsReturnToJavaAsTheMethodsTypes) {
  RecordingListener listener;
  EXPECT_EQ(caller.CallStatic<std::string>("callAll", listener.JavaInstance()),
            "21 4398046511104 seen Target(d)");
}

TEST_F(JavaProxyTest, ObjectMethodsAreAnsweredInJava) {
  RecordingListener listener;
  EXPECT_EQ(caller.CallStatic<std::string>("objectMethods", listener.JavaInstance()), "true true true");
  EXPECT_EQ(listener.calls.load(), 0);
}

TEST_F(JavaProxyTest, OneJavaObjectPerProxy) {
  RecordingListener listener;
  EXPECT_TRUE(listener.JavaInstance().IsSameObject(listener.JavaInstance()));
}

TEST_F(JavaProxyTest, CallsFromJavaThreadsArriveOnThoseThreads) {
  RecordingListener listener;
  EXPECT_EQ(
      caller.CallStatic<int32_t>("computeFromThreads", listener.JavaInstance(), int32_t{4}, int32_t{250}), 0);
  EXPECT_EQ(listener.calls.load(), 1000);
  EXPECT_EQ(listener.threads.size(), 4u);
  EXPECT_EQ(listener.threads.count(ThreadSerial()), 0u);
}

TEST_F(JavaProxyTest, AnExceptionInCppReachesTheJavaCaller) {
  engine::LogCapture log;
  RecordingListener listener;
  const std::string answer =
      caller.CallStatic<std::string>("computeCatching", listener.JavaInstance(), int32_t{-1});
  EXPECT_EQ(answer, "caught kestrum.test.Listener.compute failed in C++: negative input");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "negative input"));
  EXPECT_EQ(caller.CallStatic<std::string>("computeCatching", listener.JavaInstance(), int32_t{1}),
            "returned 2");
}

// The Java side keeps the proxy after the C++ object is gone: its calls answer defaults.
TEST_F(JavaProxyTest, AProxyKeptByJavaOutlivesItsCppObject) {
  auto listener = std::make_unique<RecordingListener>();
  caller.CallStatic("store", listener->JavaInstance());
  EXPECT_EQ(caller.CallStatic<int32_t>("computeStored", int32_t{5}), 6);
  listener.reset();
  EXPECT_EQ(caller.CallStatic<int32_t>("computeStored", int32_t{5}), 0);
}

// Destroying the C++ side while Java threads call it: each call either finishes before the
// detach or answers the default; none touches freed memory (the sanitizer build checks that).
TEST_F(JavaProxyTest, DetachWaitsForCallsInFlight) {
  std::atomic<int> answered{0};
  auto listener = std::make_unique<RecordingListener>(&answered);
  const JavaObject instance = listener->JavaInstance();
  int32_t wrong = -1;
  std::thread java(
      [&] { wrong = caller.CallStatic<int32_t>("computeFromThreads", instance, int32_t{3}, int32_t{2000}); });
  while (answered.load() < 100) std::this_thread::yield();
  listener.reset();
  java.join();
  // Calls after the detach answered 0 instead of i + 1.
  EXPECT_EQ(answered.load() + wrong, 6000);
}

TEST_F(JavaProxyTest, AClassIsNoInterface) {
  class Wrong final : public engine::JavaProxy {
   public:
    Wrong() : JavaProxy("kestrum.test.Target") {}
    JavaValue Invoke(std::string_view, std::span<const JavaValue>) override { return {}; }
  } wrong;
  EXPECT_THROW(wrong.JavaInstance(), JavaError);
}

}  // namespace
