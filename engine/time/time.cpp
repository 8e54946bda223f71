#include "engine/time/time.h"

#include <algorithm>
#include <chrono>

namespace engine {
namespace {
TimeState* g_state = nullptr;
TimeState g_fallback;  // reads before any runtime exists see zeros rather than crash
}  // namespace

void TimeState::Advance(double seconds) {
  ++frameCount;
  const double real = seconds > 0 ? seconds : 0.0;  // also catches NaN
  unscaledDeltaTime = static_cast<float>(real);
  unscaledTime += real;
  // Only game time is capped: a hitch must not throw the track a long way or run a pile of
  // physics steps at once, but the real clock and the time since start-up stay true to the wall.
  const double scaled = std::min(real * timeScale, static_cast<double>(maximumDeltaTime));
  deltaTime = static_cast<float>(scaled);
  time += scaled;
}

void Time::Bind(TimeState* state) { g_state = state; }
TimeState* Time::State() { return g_state ? g_state : &g_fallback; }

float Time::deltaTime() { return State()->deltaTime; }
float Time::unscaledDeltaTime() { return State()->unscaledDeltaTime; }
float Time::time() { return static_cast<float>(State()->time); }
float Time::unscaledTime() { return static_cast<float>(State()->unscaledTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(State()->unscaledTime); }
float Time::timeScale() { return State()->timeScale; }
void Time::SetTimeScale(float scale) { State()->timeScale = std::max(0.0f, scale); }
float Time::fixedDeltaTime() { return State()->fixedDeltaTime; }
uint64_t Time::frameCount() { return State()->frameCount; }
int Time::fixedStepsThisFrame() { return State()->fixedSteps; }
int Time::fixedStepIndex() { return State()->fixedStepIndex; }
float Time::stepShare() {
  const TimeState* s = State();
  return s->fixedSteps > 0 ? s->deltaTime / static_cast<float>(s->fixedSteps) : 0.0f;
}

static int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RealClock::RealClock() : last_(NowNs()) {}

double RealClock::FrameSeconds() {
  const int64_t now = NowNs();
  const double seconds = static_cast<double>(now - last_) * 1e-9;
  last_ = now;
  return seconds;
}

}  // namespace engine
