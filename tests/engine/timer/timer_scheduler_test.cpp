// The timer scheduler: clocks, pause and resume, cycles, owners and failing actions.
#include "engine/timer/timer_scheduler.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/test_support.h"

using namespace engine;
using testing_support::RunFrames;

namespace {

TEST(TimerScheduler, OneShotFiresOnceWhenItsDurationHasElapsed) {
  Runtime rt;  // fixed clock, 60 fps
  int fired = 0;
  TimerHandle h = Timers().Register(1.0f, [&] { ++fired; });
  RunFrames(rt, 59);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(Timers().IsDone(h));
  RunFrames(rt, 1);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(Timers().IsDone(h));
  RunFrames(rt, 120);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Timers().ActiveCount(), 0u);
}

TEST(TimerScheduler, ScaledClockStopsWithTimeScaleZeroAndRealClockDoesNot) {
  struct Case {
    bool usesRealTime;
    int expectedInTwoSeconds;
  };
  for (const Case& c : {Case{true, 4}, Case{false, 0}}) {
    Runtime rt;
    Time::SetTimeScale(0.0f);
    int fired = 0;
    Timers().Register(
        0.5f, [&] { ++fired; }, nullptr, /*isLooped=*/true, c.usesRealTime);
    RunFrames(rt, 120);
    EXPECT_EQ(fired, c.expectedInTwoSeconds) << "real time: " << c.usesRealTime;
  }
}

TEST(TimerScheduler, PausedTimeDoesNotCount) {
  Runtime rt;
  int fired = 0;
  TimerHandle h = Timers().Register(
      1.0f, [&] { ++fired; }, nullptr, false, true);
  RunFrames(rt, 30);
  Timers().Pause(h);
  const float elapsed = Timers().GetTimeElapsed(h);
  EXPECT_NEAR(elapsed, 0.5f, 1e-4f);
  RunFrames(rt, 120);
  EXPECT_TRUE(Timers().IsPaused(h));
  EXPECT_FLOAT_EQ(Timers().GetTimeElapsed(h), elapsed);
  EXPECT_EQ(fired, 0);
  Timers().Resume(h);
  RunFrames(rt, 29);
  EXPECT_EQ(fired, 0);
  RunFrames(rt, 1);
  EXPECT_EQ(fired, 1);
}

TEST(TimerScheduler, LoopingTimerKeepsTheSurplusOfEachCycle) {
  RuntimeConfig config;
  config.fixedFps = 40.0;  // 25 ms frames against 60 ms cycles
  Runtime rt(config);
  int fired = 0;
  std::vector<float> seen;
  TimerHandle h = Timers().Register(
      0.06f, [&] { ++fired; }, [&](float elapsed) { seen.push_back(elapsed); }, true);
  RunFrames(rt, 40);
  // Restarting each cycle from the frame that ended it would give 13 cycles in one second.
  EXPECT_EQ(fired, 16);
  ASSERT_EQ(seen.size(), 40u);
  EXPECT_NEAR(seen[0], 0.025f, 1e-5f);
  EXPECT_NEAR(seen[2], 0.06f, 1e-5f);  // clamped to the duration in the frame that ends a cycle
  EXPECT_NEAR(seen[3], 0.04f, 1e-5f);  // 100 ms since the start, 40 ms into the second cycle
  EXPECT_NEAR(Timers().GetDuration(h), 0.06f, 1e-7f);
}

TEST(TimerScheduler, TimerCountsFromTheFrameItWasRegisteredIn) {
  Runtime rt;
  RunFrames(rt, 10);
  int fired = 0;
  // Registered between frames, and again from inside an action: neither fires in the frame of
  // its registration, even with no duration.
  Timers().Register(0.0f, [&] {
    ++fired;
    Timers().Register(0.0f, [&] { fired += 10; });
  });
  EXPECT_EQ(fired, 0);
  RunFrames(rt, 1);
  EXPECT_EQ(fired, 1);
  RunFrames(rt, 1);
  EXPECT_EQ(fired, 11);
}

TEST(TimerScheduler, CancelStopsATimerAlsoFromItsOwnAction) {
  Runtime rt;
  int fired = 0;
  TimerHandle h;
  h = Timers().Register(
      0.1f,
      [&] {
        if (++fired == 2) Timers().Cancel(h);
      },
      nullptr, true);
  TimerHandle other = Timers().Register(0.5f, [&] { fired += 100; });
  Timers().Cancel(other);
  EXPECT_TRUE(Timers().IsDone(other));
  RunFrames(rt, 120);
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(Timers().IsDone(h));
}

TEST(TimerScheduler, StaleHandleDoesNotReachALaterTimerInTheSameSlot) {
  Runtime rt;
  TimerHandle first = Timers().Register(1.0f, [] {});
  Timers().Cancel(first);
  int fired = 0;
  TimerHandle second = Timers().Register(0.1f, [&] { ++fired; });
  ASSERT_EQ(second.slot, first.slot);
  Timers().Pause(first);
  Timers().Cancel(first);
  EXPECT_EQ(Timers().GetDuration(first), 0.0f);
  RunFrames(rt, 6);
  EXPECT_EQ(fired, 1);
}

TEST(TimerScheduler, TimerEndsWhenItsOwnerIsDestroyedButNotWhenDeactivated) {
  Runtime rt;
  SceneObject* owner = SceneObject::Create("owner");
  int fired = 0;
  TimerHandle h = Timers().Register(
      0.1f, [&] { ++fired; }, nullptr, true, false, owner);
  owner->SetActive(false);
  RunFrames(rt, 6);
  EXPECT_EQ(fired, 1);
  Destroy(owner);
  EXPECT_TRUE(Timers().IsDone(h));
  RunFrames(rt, 60);
  EXPECT_EQ(fired, 1);
}

TEST(TimerScheduler, ThrowingActionIsLoggedAndTheTimerGoesOn) {
  Runtime rt;
  LogCapture log;
  int fired = 0;
  Timers().Register(
      0.1f,
      [&] {
        ++fired;
        throw std::runtime_error("juice spilled");
      },
      [](float) { throw std::runtime_error("tick failed"); }, true);
  int otherFired = 0;
  Timers().Register(0.1f, [&] { ++otherFired; });
  RunFrames(rt, 12);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(otherFired, 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "juice spilled"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "tick failed"));
}

// One frame a second: a long frame, as after a stall or a breakpoint.
RuntimeConfig OneFramePerSecond() {
  RuntimeConfig config;
  config.fixedFps = 1.0;
  return config;
}

TEST(FrameTime, OnlyScaledTimeIsCappedInALongFrame) {
  struct Case {
    double fps;
    float timeScale;
    float deltaTime;  // expected scaled duration of each frame
  };
  const Case cases[] = {
      {1.0, 1.0f, 0.25f},  // one second of real time: game time is capped
      {5.0, 0.5f, 0.1f},   // below the cap: untouched
      {5.0, 2.0f, 0.25f},  // 0.4 s of game time in a 0.2 s frame: the cap is on the scaled time
  };
  for (const Case& c : cases) {
    RuntimeConfig config;
    config.fixedFps = c.fps;
    Runtime rt(config);
    Time::SetTimeScale(c.timeScale);
    RunFrames(rt, 4);
    const float frame = static_cast<float>(1.0 / c.fps);
    EXPECT_NEAR(Time::unscaledDeltaTime(), frame, 1e-6f) << c.fps << " fps, scale " << c.timeScale;
    EXPECT_NEAR(Time::realtimeSinceStartup(), 4 * frame, 1e-5f) << c.fps << " fps, scale " << c.timeScale;
    EXPECT_NEAR(Time::unscaledTime(), 4 * frame, 1e-5f);
    EXPECT_NEAR(Time::deltaTime(), c.deltaTime, 1e-6f) << c.fps << " fps, scale " << c.timeScale;
    EXPECT_NEAR(Time::time(), 4 * c.deltaTime, 1e-5f);
  }
}

TEST(TimerScheduler, RepeatingTimerFiresOncePerCycleThatEndedInALongFrame) {
  struct Case {
    bool usesRealTime;
    int expectedInFourFrames;
  };
  // Four frames of one second: four seconds of real time, one second of (capped) game time.
  for (const Case& c : {Case{true, 8}, Case{false, 2}}) {
    Runtime rt(OneFramePerSecond());
    int fired = 0;
    TimerHandle h = Timers().Register(
        0.5f, [&] { ++fired; }, nullptr, /*isLooped=*/true, c.usesRealTime);
    RunFrames(rt, 4);
    EXPECT_EQ(fired, c.expectedInFourFrames) << "real time: " << c.usesRealTime;
    EXPECT_NEAR(Timers().GetTimeElapsed(h), 0.0f, 1e-5f);
  }
}

TEST(TimerScheduler, CatchingUpStopsWhenTheActionCancelsItsTimer) {
  Runtime rt(OneFramePerSecond());
  int fired = 0;
  TimerHandle h;
  h = Timers().Register(
      0.1f,
      [&] {
        if (++fired == 3) Timers().Cancel(h);
      },
      nullptr, true, true);
  RunFrames(rt, 2);
  EXPECT_EQ(fired, 3);
  EXPECT_TRUE(Timers().IsDone(h));
}

TEST(TimerScheduler, TinyCycleAfterAStallDropsWhatItCannotCatchUp) {
  Runtime rt(OneFramePerSecond());
  LogCapture log;
  int fired = 0;
  TimerHandle h = Timers().Register(
      1e-5f, [&] { ++fired; }, nullptr, true, true);
  RunFrames(rt, 1);  // 100,000 cycles ended
  EXPECT_EQ(fired, 1000);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "cycles behind"));
  EXPECT_FALSE(Timers().IsDone(h));
  EXPECT_LT(Timers().GetTimeElapsed(h), 1e-5f);
}

}  // namespace
