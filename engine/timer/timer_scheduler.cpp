#include "engine/timer/timer_scheduler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log/log.h"

namespace engine {
namespace {
// The fixed clock adds 1/60 s per frame; thirty of them fall a hair short of 0.5 in binary.
// Without this slack a 0.5 s timer would fire one frame late at 60 fps.
constexpr double kSlack = 1e-6;
// More cycles than this in one frame are dropped (with a warning) rather than called.
constexpr int kMaxCyclesPerFrame = 1000;
}  // namespace

TimerScheduler::TimerScheduler(Runtime& rt) : rt_(rt) {
  // Room for the timers a level keeps going at once (juice effects, pauses of the knife), so the
  // lists reach their size here rather than in the middle of a level frame.
  constexpr size_t kExpectedTimers = 128;
  slots_.reserve(kExpectedTimers);
  free_.reserve(kExpectedTimers);
  order_.reserve(kExpectedTimers);
  finished_.reserve(kExpectedTimers);
  released_.reserve(kExpectedTimers);
  slots_.push_back(nullptr);
  rt_.AddSystem(this);
}

TimerScheduler::~TimerScheduler() {
  rt_.RemoveSystem(this);
}

TimerHandle TimerScheduler::Register(float duration, std::function<void()> onComplete,
                                     std::function<void(float)> onUpdate, bool isLooped, bool usesRealTime,
                                     SceneObject* owner) {
  if (owner && !owner->IsAlive()) return {};  // its owner is already gone: the timer would end at once
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back(std::make_unique<Timer>());
    slots_.back()->slot = slot;
  }
  Timer& t = *slots_[slot];
  t.live = true;
  t.paused = false;
  t.isLooped = isLooped;
  t.usesRealTime = usesRealTime;
  t.hasOwner = owner != nullptr;
  t.owner = Handle<SceneObject>(owner);
  t.duration = duration > 0 ? static_cast<double>(duration) : 0.0;  // also catches NaN
  t.start = Now(t);
  t.pausedAt = 0;
  t.registeredFrame = rt_.frame();
  t.onComplete = std::move(onComplete);
  t.onUpdate = std::move(onUpdate);
  if (t.hasOwner) ++owned_;
  order_.push_back(slot);
  return {slot, t.generation};
}

TimerScheduler::Timer* TimerScheduler::Find(TimerHandle handle) const {
  if (handle.slot == 0 || handle.slot >= slots_.size()) return nullptr;
  Timer* t = slots_[handle.slot].get();
  return t->live && t->generation == handle.generation ? t : nullptr;
}

double TimerScheduler::Now(const Timer& t) const {
  return t.usesRealTime ? rt_.time().unscaledTime : rt_.time().time;
}

double TimerScheduler::Elapsed(const Timer& t) const {
  const double elapsed = (t.paused ? t.pausedAt : Now(t)) - t.start;
  return std::max(0.0, elapsed);
}

void TimerScheduler::Finish(Timer& t) {
  if (!t.live) return;
  t.live = false;
  if (t.hasOwner) --owned_;
  finished_.push_back(t.slot);
}

void TimerScheduler::Pause(TimerHandle handle) {
  Timer* t = Find(handle);
  if (!t || t->paused) return;
  t->paused = true;
  t->pausedAt = Now(*t);
}

void TimerScheduler::Resume(TimerHandle handle) {
  Timer* t = Find(handle);
  if (!t || !t->paused) return;
  t->start += Now(*t) - t->pausedAt;  // the paused stretch does not count
  t->paused = false;
}

void TimerScheduler::Cancel(TimerHandle handle) {
  if (Timer* t = Find(handle)) {
    Finish(*t);
    Sweep();
  }
}

void TimerScheduler::CancelAll() {
  for (uint32_t slot : order_) Finish(*slots_[slot]);
  Sweep();
}

bool TimerScheduler::IsDone(TimerHandle handle) const {
  return Find(handle) == nullptr;
}

bool TimerScheduler::IsPaused(TimerHandle handle) const {
  const Timer* t = Find(handle);
  return t && t->paused;
}

float TimerScheduler::GetTimeElapsed(TimerHandle handle) const {
  const Timer* t = Find(handle);
  return t ? static_cast<float>(std::min(Elapsed(*t), t->duration)) : 0.0f;
}

float TimerScheduler::GetTimeRemaining(TimerHandle handle) const {
  const Timer* t = Find(handle);
  return t ? static_cast<float>(std::max(0.0, t->duration - Elapsed(*t))) : 0.0f;
}

float TimerScheduler::GetDuration(TimerHandle handle) const {
  const Timer* t = Find(handle);
  return t ? static_cast<float>(t->duration) : 0.0f;
}

size_t TimerScheduler::ActiveCount() const {
  size_t n = 0;
  for (uint32_t slot : order_) n += slots_[slot]->live ? 1 : 0;
  return n;
}

void TimerScheduler::AfterUpdate() {
  const uint64_t frame = rt_.frame();
  ++depth_;
  // Index loop over the timers present when the frame's pass began: actions may register more
  // (they start counting now) or cancel any, including their own.
  const size_t count = order_.size();
  for (size_t i = 0; i < count; ++i) {
    Timer& t = *slots_[order_[i]];
    if (!t.live || t.paused || t.registeredFrame >= frame) continue;
    if (t.hasOwner && !t.owner) {
      Finish(t);
      continue;
    }
    const double elapsed = Elapsed(t);
    if (t.onUpdate) {
      const float shown = static_cast<float>(std::min(elapsed, t.duration));
      rt_.Guarded("timer update action", [&] { t.onUpdate(shown); });
      if (!t.live || t.paused) continue;
    }
    if (elapsed + kSlack < t.duration) continue;
    if (t.isLooped) {
      FireCycles(t);
    } else {
      Finish(t);  // done before its action runs: the action sees the timer as finished
      if (t.onComplete) rt_.Guarded("timer action", [&] { t.onComplete(); });
    }
  }
  --depth_;
  Sweep();
}

void TimerScheduler::FireCycles(Timer& t) {
  // Once per elapsed cycle, also when a long frame held several: a 0.5 s timer fires twice in a
  // frame of one second. Each cycle begins where the one before ended, so the surplus carries
  // over. The action may pause or cancel its own timer, which ends the catching up.
  if (t.duration <= 0) {  // a cycle of no length: once a frame
    t.start = Now(t);
    if (t.onComplete) rt_.Guarded("timer action", [&] { t.onComplete(); });
    return;
  }
  int fired = 0;
  while (t.live && !t.paused && Elapsed(t) + kSlack >= t.duration) {
    if (fired == kMaxCyclesPerFrame) {
      // A tiny cycle after a long stall would call its action for ever; drop whole cycles and
      // keep the phase.
      Log::Warning("a repeating timer of " + std::to_string(t.duration) + " s fell " +
                   std::to_string(static_cast<long long>(Elapsed(t) / t.duration)) +
                   " cycles behind; they are dropped");
      t.start = Now(t) - std::fmod(Elapsed(t), t.duration);
      return;
    }
    t.start += t.duration;
    ++fired;
    if (t.onComplete) rt_.Guarded("timer action", [&] { t.onComplete(); });
  }
}

void TimerScheduler::ObjectDestroyed(SceneObject& object) {
  if (owned_ == 0) return;
  for (uint32_t slot : order_) {
    Timer& t = *slots_[slot];
    if (t.live && t.hasOwner && t.owner.Get() == &object) Finish(t);
  }
}

void TimerScheduler::Sweep() {
  if (depth_ > 0 || finished_.empty()) return;
  ++depth_;
  // Dropping an action may run destructors of what it captured, which may cancel or register
  // timers; slots freed here are handed out only once the order list is clean again.
  released_.clear();
  while (!finished_.empty()) {
    const uint32_t slot = finished_.back();
    finished_.pop_back();
    Timer& t = *slots_[slot];
    t.onComplete = nullptr;
    t.onUpdate = nullptr;
    t.owner = nullptr;
    ++t.generation;
    released_.push_back(slot);
  }
  std::erase_if(order_, [this](uint32_t slot) { return !slots_[slot]->live; });
  free_.insert(free_.end(), released_.begin(), released_.end());
  --depth_;
}

}  // namespace engine
