// Tweens: local-Y moves, "from" moves, snapping, easing, sequences and their timing.
#include "engine/tween/tween_system.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/time/time.h"
#include "tests/support/test_support.h"

using namespace engine;
using testing_support::RunFrames;

namespace {

// X and Z get their own nonzero values, so a Y move that also wrote another axis would show up in
// a test that checks them.
SceneObject* MakeTarget(Runtime& rt, float y) {
  SceneObject* o = rt.CreateObject("Target");
  o->transform().localPosition = {5.0f, y, 2.0f};
  return o;
}

TEST(Tween, DropInSequenceJumpsAtOnceThenSettlesOnWholeUnits) {
  Runtime rt;  // 60 fps
  SceneObject* o = MakeTarget(rt, 0.0f);
  Transform& t = o->transform();
  TweenSequence drop;
  // From() turns the move round: the target jumps to 720 now and travels back to the Y it had at
  // that moment, here 0. The target must therefore stand at its resting Y before this chain is
  // built.
  drop.Append(Tween::LocalMoveY(t, 720.0f, 0.3f).SetSnapping(true).From())
      .Append(Tween::LocalMoveY(t, 30.0f, 0.15f).SetSnapping(true))
      .Append(Tween::LocalMoveY(t, 0.0f, 0.1f).SetSnapping(true));
  EXPECT_EQ(t.localPosition.y, 720.0f) << "a from move jumps when it is made";
  const TweenHandle h = Tweens().Play(std::move(drop));
  EXPECT_EQ(t.localPosition.y, 720.0f);

  float lowest = 720.0f;
  bool passedBelowThirty = false;
  // At 60 fps the moves end at frame 18 (0.3 s), frame 27 (0.15 s more) and frame 33 (0.1 s more).
  // The frame numbers tested below depend on these durations.
  for (int frame = 1; frame <= 33; ++frame) {  // 0.55 s at 60 fps
    RunFrames(rt, 1);
    const float y = t.localPosition.y;
    EXPECT_EQ(y, std::round(y)) << "frame " << frame;
    EXPECT_EQ(t.localPosition.x, 5.0f);
    EXPECT_EQ(t.localPosition.z, 2.0f);
    lowest = std::min(lowest, y);
    if (frame == 18) {
      EXPECT_EQ(y, 0.0f) << "the first move arrives at the Y it started from";
    }
    if (frame > 18 && frame < 27 && y > 0.0f) passedBelowThirty = true;
  }
  EXPECT_TRUE(passedBelowThirty) << "the second move rises toward 30";
  EXPECT_EQ(lowest, 0.0f);
  EXPECT_EQ(t.localPosition.y, 0.0f);
  // One spare frame, so 33 float time steps that add up to a hair under 0.55 s cannot leave the
  // sequence playing.
  RunFrames(rt, 1);
  EXPECT_FALSE(Tweens().IsPlaying(h));
}

TEST(Tween, NotAdvancedInTheFrameItWasPlayedIn) {
  Runtime rt;
  SceneObject* o = MakeTarget(rt, 0.0f);
  struct Player : Component {
    Transform* target = nullptr;
    void Update() override {
      if (!target) return;
      Tweens().Play(Tween::LocalMoveY(*target, 60.0f, 1.0f).SetEase(Ease::Linear));
      // Cleared so that later updates do not start the move again.
      target = nullptr;
    }
  };
  RunFrames(rt, 1);
  rt.CreateObject("Player")->AddComponent<Player>()->target = &o->transform();
  RunFrames(rt, 1);  // the player starts and plays the move in this frame
  EXPECT_EQ(o->transform().localPosition.y, 0.0f);
  RunFrames(rt, 1);
  // 60 units in one second is 1 unit a frame at 60 fps, so a Y of 1 after the second frame means
  // only that frame was counted.
  EXPECT_NEAR(o->transform().localPosition.y, 1.0f, 1e-4f);
}

TEST(Tween, EasingSnappingAndScaledTime) {
  struct Case {
    Ease ease;
    bool snapping;
    float timeScale;
    float expectedAtHalf;  // start 0, end 10, 1 s long, after 30 frames of 1/60 s
  };
  // Half way, the default ease gives 10 * (1 - 0.5 * 0.5) = 7.5 and InQuad 10 * 0.5 * 0.5 = 2.5.
  // At half time scale only 0.25 s has passed, which makes 2.5 on a linear move.
  for (const Case c : {Case{kDefaultEase, false, 1.0f, 7.5f}, Case{Ease::Linear, false, 1.0f, 5.0f},
                       Case{Ease::InQuad, true, 1.0f, 3.0f},  // 2.5, rounded half away from zero
                       Case{Ease::Linear, false, 0.5f, 2.5f}}) {
    Runtime rt;
    Time::SetTimeScale(c.timeScale);
    SceneObject* o = MakeTarget(rt, 0.0f);
    Tweens().Play(Tween::LocalMoveY(o->transform(), 10.0f, 1.0f).SetEase(c.ease).SetSnapping(c.snapping));
    RunFrames(rt, 30);  // played before the first frame: every frame counts
    EXPECT_NEAR(o->transform().localPosition.y, c.expectedAtHalf, 1e-3f)
        << "ease " << int(c.ease) << " snapping " << c.snapping << " scale " << c.timeScale;
  }
}

TEST(Tween, TimeLeftOverFromOneMoveGoesToTheNext) {
  Runtime rt(RuntimeConfig{"", "", 10.0});  // 0.1 s frames
  SceneObject* o = MakeTarget(rt, 0.0f);
  TweenSequence s;
  s.Append(Tween::LocalMoveY(o->transform(), 10.0f, 0.15f).SetEase(Ease::Linear))
      .Append(Tween::LocalMoveY(o->transform(), 20.0f, 0.1f).SetEase(Ease::Linear));
  EXPECT_FLOAT_EQ(s.Duration(), 0.25f);
  const TweenHandle h = Tweens().Play(std::move(s));
  // The second frame needs just 0.05 s to finish the first move. The other 0.05 s is half of the
  // second move, from 10 to 15; if it were dropped, Y would still be 10.
  RunFrames(rt, 2);  // 0.2 s played: the first move done, half of the second
  EXPECT_NEAR(o->transform().localPosition.y, 15.0f, 1e-3f);
  RunFrames(rt, 1);
  EXPECT_NEAR(o->transform().localPosition.y, 20.0f, 1e-4f);
  EXPECT_FALSE(Tweens().IsPlaying(h));
}

TEST(Tween, DestroyedTargetEndsTheSequenceAndKillCanComplete) {
  Runtime rt;
  SceneObject* gone = MakeTarget(rt, 0.0f);
  const TweenHandle a = Tweens().Play(Tween::LocalMoveY(gone->transform(), 10.0f, 1.0f));
  SceneObject* kept = MakeTarget(rt, 0.0f);
  TweenSequence s;
  s.Append(Tween::LocalMoveY(kept->transform(), 10.0f, 1.0f))
      .Append(Tween::LocalMoveY(kept->transform(), 4.0f, 1.0f));
  const TweenHandle b = Tweens().Play(std::move(s));
  RunFrames(rt, 5);
  rt.Destroy(gone);
  RunFrames(rt, 1);
  EXPECT_FALSE(Tweens().IsPlaying(a));
  EXPECT_TRUE(Tweens().IsPlaying(b));
  // Only about 0.1 s has played, so the sequence is still in its first move. Completing it must
  // skip past 10 to the end of the last move, 4.
  Tweens().Kill(b, /*complete=*/true);
  EXPECT_FALSE(Tweens().IsPlaying(b));
  EXPECT_EQ(kept->transform().localPosition.y, 4.0f);
  EXPECT_EQ(Tweens().PlayingCount(), 0u);
  Tweens().Kill(b);  // stale: nothing happens
}

}  // namespace
