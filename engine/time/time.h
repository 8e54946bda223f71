#pragma once
// Frame time as the game reads it. The runtime advances one TimeState per frame from a clock:
// the real clock in a window, a fixed clock (1 / fps per frame) headless, so runs repeat exactly.
#include <cstdint>

namespace engine {

struct TimeState {
  float timeScale = 1.0f;
  float deltaTime = 0.0f;          // scaled duration of this frame, at most maximumDeltaTime
  float unscaledDeltaTime = 0.0f;  // real (or fixed-clock) duration of this frame, never capped
  double time = 0.0;               // scaled seconds since start-up: the sum of deltaTime
  double unscaledTime = 0.0;       // unscaled seconds since start-up: the sum of unscaledDeltaTime
  float fixedDeltaTime = 0.02f;    // the physics step: 50 Hz
  uint64_t frameCount = 0;         // frames begun; the first frame is 1
  float maximumDeltaTime = 0.25f;  // the scaled time of a longer frame (a breakpoint, a hitch) is capped to this
  int fixedSteps = 0;              // physics steps this frame runs (known before the first of them)
  int fixedStepIndex = -1;         // the physics step running now, from 0; -1 outside the steps

  // Advances by one frame of `seconds` unscaled time.
  void Advance(double seconds);
};

// Static access for game code, backed by the current runtime's state.
class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float time();
  static float unscaledTime();
  static float realtimeSinceStartup();
  static float timeScale();
  static void SetTimeScale(float scale);
  static float fixedDeltaTime();
  // What moves once per frame can move inside the physics steps instead, so that contacts see
  // the poses the frame passes through: each step of a frame carries an equal share of its
  // scaled time (stepShare), and the shares add up to deltaTime. A frame without a step
  // (fixedStepsThisFrame 0, faster than 50 fps) moves in its per-frame calls.
  static int fixedStepsThisFrame();
  static int fixedStepIndex();  // the step running now, from 0; -1 outside the steps
  static float stepShare();     // deltaTime / fixedStepsThisFrame; 0 in a frame without a step
  static uint64_t frameCount();

  static void Bind(TimeState* state);  // the runtime binds its state while it is current
  static TimeState* State();
};

// A source of frame durations.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds this frame lasted (called once at the start of each frame).
  virtual double FrameSeconds() = 0;
  virtual bool IsFixed() const = 0;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(double fps) : step_(fps > 0 ? 1.0 / fps : 1.0 / 60.0) {}
  double FrameSeconds() override { return step_; }
  bool IsFixed() const override { return true; }

 private:
  double step_;
};

class RealClock final : public Clock {
 public:
  RealClock();
  double FrameSeconds() override;
  bool IsFixed() const override { return false; }

 private:
  int64_t last_;  // steady-clock nanoseconds at the previous frame
};

}  // namespace engine
