/*
 * Checks when coroutines started with StartRoutine run, wait, stop and fail. The small routines
 * above the tests write frame numbers or step counts into variables of the test, and the test
 * moves time on with Runtime::RunFrame and compares. A routine belongs to the scene object it was
 * started on, and RoutineScheduler tells how many are still running.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/routine/routine.h"

using namespace engine;

namespace {

// The coroutine keeps a reference and not a copy, so the caller's log has to live until the last
// step has run.
Routine Steps(std::vector<std::string>& log) {
  log.push_back("start@" + std::to_string(Time::frameCount()));
  co_await WaitFrame{};
  log.push_back("frame@" + std::to_string(Time::frameCount()));
  co_await WaitSeconds{0.1f};
  log.push_back("seconds@" + std::to_string(Time::frameCount()));
}

// Never ends by itself: one step when started, then one for each frame until something stops it.
Routine Forever(int& steps) {
  for (;;) {
    ++steps;
    co_await WaitFrame{};
  }
}

// Awaits a temporary: the form game code writes most often.
Routine Fetch(const std::string& url, std::string& text, uint64_t& doneFrame) {
  co_await WaitRequest{WebRequest::Get(url)};
  doneFrame = Time::frameCount();
  text = "seen";
}

// The first step passes, so the exception comes out during a later RunFrame and not out of
// StartRoutine.
Routine Throws() {
  co_await WaitFrame{};
  throw std::runtime_error("routine failed");
}

TEST(RoutineTest, FirstStepAtOnceThenFramesAndSeconds) {
  Runtime rt(RuntimeConfig{"", "", 50.0});  // 0.02 s a frame
  SceneObject* o = SceneObject::Create("o");
  std::vector<std::string> log;
  rt.RunFrame();  // frame 1
  StartRoutine(*o, Steps(log));
  EXPECT_EQ(log, (std::vector<std::string>{"start@1"}));
  rt.RunFrame();
  EXPECT_EQ(log.back(), "frame@2");
  // Runs on to frame 12, well past the wake-up; the entry keeps the number of the frame in which
  // the wait ended.
  for (int i = 0; i < 10; ++i) rt.RunFrame();
  // Waited at frame 2 (time 0.04): 0.1 s later is time 0.14, frame 7.
  EXPECT_EQ(log.back(), "seconds@7");
  EXPECT_EQ(rt.Service<RoutineScheduler>().RunningCount(), 0u);
}

TEST(RoutineTest, StopsOnDeactivationAndDestruction) {
  Runtime rt;
  SceneObject* a = SceneObject::Create("a");
  SceneObject* b = SceneObject::Create("b");
  int stepsA = 0, stepsB = 0;
  StartRoutine(*a, Forever(stepsA));
  StartRoutine(*b, Forever(stepsB));
  rt.RunFrame();
  // One step inside StartRoutine and one in the frame.
  EXPECT_EQ(stepsA, 2);
  a->SetActive(false);
  Destroy(b);
  rt.RunFrame();
  a->SetActive(true);  // a stopped routine does not come back
  rt.RunFrame();
  EXPECT_EQ(stepsA, 2);
  EXPECT_EQ(stepsB, 2);
  EXPECT_EQ(rt.Service<RoutineScheduler>().RunningCount(), 0u);
}

TEST(RoutineTest, WaitsForARequestAwaitedAsATemporary) {
  Runtime rt;
  SceneObject* o = SceneObject::Create("o");
  std::string text;
  uint64_t doneFrame = 0;
  rt.RunFrame();  // frame 1
  StartRoutine(*o, Fetch("file:///nonexistent-kestrum-file", text, doneFrame));
  for (int i = 0; i < 3; ++i) rt.RunFrame();
  // Fetch does not look at the outcome, so a request for a file that is not there has to end the
  // wait as well.
  EXPECT_EQ(text, "seen");
  EXPECT_EQ(doneFrame, 2u);  // started in frame 1, seen finished in frame 2
}

TEST(RoutineTest, ExceptionIsLoggedAndOthersGoOn) {
  Runtime rt;
  SceneObject* o = SceneObject::Create("o");
  int steps = 0;
  LogCapture log;
  StartRoutine(*o, Throws());
  StartRoutine(*o, Forever(steps));
  rt.RunFrame();
  rt.RunFrame();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "routine failed"));
  // One step at the start and two in the frames: the failure in the first frame did not hold up
  // the routine started after it.
  EXPECT_EQ(steps, 3);
}

}  // namespace
