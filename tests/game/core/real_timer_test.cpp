// Named timers on real time.
#include "game/core/real_timer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "game/core/real_time.h"
#include "tests/support/test_support.h"

using namespace game;
using engine::LogCapture;
using engine::LogLevel;
using testing_support::RunFrames;

namespace {

// The runtime's fixed clock runs 60 frames per second.
constexpr int kSecond = 60;

TEST(RealTimer, OneShotFiresOnceAndFreesItsKey) {
  engine::Runtime rt;
  RealTimer& timers = RealTimer::Instance();
  int fired = 0;
  timers.SetOnceTimer("hint", 1.0f, [&] { ++fired; });
  // Three seconds are three times the delay, so a timer that repeated by mistake would show up as
  // more than one call.
  RunFrames(rt, 3 * kSecond);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timers.actionDic.count("hint"), 0u);
  timers.PauseTimer("hint");  // nothing registered: nothing happens
  EXPECT_THROW(timers.GetSurplusTime("hint"), std::out_of_range);
}

TEST(RealTimer, RepeatingTimerRunsOnRealTimeUnderTimeScaleZero) {
  engine::Runtime rt;
  engine::Time::SetTimeScale(0.0f);
  int fired = 0;
  RealTimer::Instance().SetTimer("tick", 0.5f, [&] { ++fired; });
  RunFrames(rt, 3 * kSecond);
  // Three seconds of real time divided by a period of 0.5 s give 6 calls; a timer on scaled time
  // would not advance at all at scale zero.
  EXPECT_EQ(fired, 6);
}

TEST(RealTimer, RealTimeKeepsUpWithTheWallClockThroughLongFrames) {
  engine::RuntimeConfig config;
  config.fixedFps = 1.0;  // frames of one second each
  engine::Runtime rt(config);
  int fired = 0;
  RealTimer::Instance().SetTimer("tick", 0.5f, [&] { ++fired; });
  RunFrames(rt, 3);
  // Each one-second frame spans two periods of 0.5 s, so 3 frames have to give 6 calls. One call
  // per frame at most would give only 3.
  EXPECT_EQ(fired, 6);
  EXPECT_NEAR(RealTime::time(), 3.0f, 1e-5f);
  EXPECT_NEAR(RealTime::deltaTime(), 1.0f, 1e-6f);
}

TEST(RealTimer, PauseKeepsTheSurplusTime) {
  engine::Runtime rt;
  RealTimer& timers = RealTimer::Instance();
  int fired = 0;
  timers.SetTimer("tick", 1.0f, [&] { ++fired; });
  // 15 frames at 60 per second are 0.25 s, which leaves 0.75 s of the 1 s period.
  RunFrames(rt, 15);
  const float before = timers.GetSurplusTime("tick");
  EXPECT_NEAR(before, 0.75f, 1e-4f);
  timers.PauseTimer("tick");
  RunFrames(rt, 2 * kSecond);
  EXPECT_FLOAT_EQ(timers.GetSurplusTime("tick"), before);
  EXPECT_EQ(fired, 0);
  timers.Resume("tick");
  // 45 frames are exactly the 0.75 s that were left, so the timer fires once. Had the pause
  // restarted the period, 60 frames would be needed.
  RunFrames(rt, 45);
  EXPECT_EQ(fired, 1);
}

TEST(RealTimer, TakenKeyIsRefusedAndTheTimerUnderItLeftAlone) {
  engine::Runtime rt;
  LogCapture log;
  RealTimer& timers = RealTimer::Instance();
  int first = 0;
  int second = 0;
  timers.SetTimer("k", 0.5f, [&] { ++first; });
  timers.SetOnceTimer("k", 0.1f, [&] { ++second; });
  timers.SetTimer("k", 0.1f, [&] { ++second; });
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "The TimeKey Is Existed"));
  // One second holds two periods of the first timer. Either of the refused ones, at 0.1 s, would
  // have run well within it.
  RunFrames(rt, kSecond);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);
}

TEST(RealTimer, RemoveAllThenAnOldKeyCanBeSetAgain) {
  engine::Runtime rt;
  RealTimer& timers = RealTimer::Instance();
  int old = 0;
  int renewed = 0;
  timers.SetTimer("a", 0.5f, [&] { ++old; });
  timers.SetOnceTimer("b", 0.5f, [&] { ++old; });
  timers.RemoveAllTimer();
  EXPECT_TRUE(timers.actionDic.empty());
  LogCapture log;
  timers.SetTimer("a", 0.5f, [&] { ++renewed; });
  RunFrames(rt, kSecond);
  EXPECT_EQ(old, 0);
  EXPECT_EQ(renewed, 2);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST(RealTimer, PauseAllAndResumeAll) {
  engine::Runtime rt;
  RealTimer& timers = RealTimer::Instance();
  int fired = 0;
  timers.SetTimer("a", 0.5f, [&] { ++fired; });
  timers.SetOnceTimer("b", 0.5f, [&] { ++fired; });
  timers.PauseAll();
  RunFrames(rt, kSecond);
  EXPECT_EQ(fired, 0);
  timers.ResumeAll();
  // Half a second completes the full delay of both timers, one call each. This shows that no time
  // was counted during the paused second.
  RunFrames(rt, kSecond / 2);
  EXPECT_EQ(fired, 2);
}

TEST(RealTimer, OneShotRearmingItsOwnKeyRunsAsAChain) {
  engine::Runtime rt;
  RealTimer& timers = RealTimer::Instance();
  std::vector<uint64_t> frames;
  // The lambda captures link by reference and passes it on again, so link has to outlive the last
  // timer of the chain. Since a taken key is refused, the chain also needs its key to be free by
  // the time the callback runs.
  std::function<void()> link = [&] {
    frames.push_back(engine::Time::frameCount());
    if (frames.size() < 3) timers.SetOnceTimer("chain", 0.25f, link);
  };
  timers.SetOnceTimer("chain", 0.25f, link);
  RunFrames(rt, 2 * kSecond);
  // 0.25 s are 15 frames, and each link counts from the frame in which the one before it fired:
  // 15, 30, 45.
  EXPECT_EQ(frames, (std::vector<uint64_t>{15, 30, 45}));
  EXPECT_TRUE(timers.actionDic.empty());
}

}  // namespace
