#pragma once
// Timers: an action called after a duration on the scaled game clock or on the real clock, once
// or repeating, with pause, resume, cancel and the elapsed time of the current cycle.
//
//   auto& timers = engine::Timers();
//   timers.Register(1.5f, [this] { ResetInit(); });                          // once, game time
//   auto h = timers.Register(0.5f, tick, nullptr, /*isLooped=*/true, /*usesRealTime=*/true);
//   timers.Pause(h); timers.GetTimeElapsed(h); timers.Cancel(h);
//
// The scheduler is a runtime service driven once per frame after the routines. A timer is first
// looked at in the frame after the one it was registered in, so its count starts at the moment of
// registration and never includes time that passed before it. The scaled clock stands still while
// the time scale is 0; the real clock does not. A timer with an owner ends when its owner is
// destroyed (deactivating the owner does not stop it). Actions run on the main thread; an
// exception thrown by one is logged and the frame goes on.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/scene/runtime.h"

namespace engine {

// Names one registered timer. Stale (every query answers "done") once the timer completed or was
// cancelled; the slot's generation moves on when it is reused, so a stale handle never reaches
// a later timer.
struct TimerHandle {
  uint32_t slot = 0;  // 0: no timer
  uint32_t generation = 0;
  explicit operator bool() const { return slot != 0; }
  bool operator==(const TimerHandle&) const = default;
};

class TimerScheduler final : public RuntimeSystem {
 public:
  explicit TimerScheduler(Runtime& rt);
  ~TimerScheduler() override;
  TimerScheduler(const TimerScheduler&) = delete;
  TimerScheduler& operator=(const TimerScheduler&) = delete;

  // `onUpdate` (optional) gets the elapsed seconds of the current cycle every frame the timer
  // runs. A looping timer calls `onComplete` at the end of every cycle, as many times in one
  // frame as cycles ended in it (one a frame for a cycle of no length), and keeps the surplus.
  // A duration below zero counts as zero (the next frame).
  TimerHandle Register(float duration, std::function<void()> onComplete,
                       std::function<void(float)> onUpdate = nullptr, bool isLooped = false,
                       bool usesRealTime = false, SceneObject* owner = nullptr);

  // Each of these does nothing for a stale handle.
  void Pause(TimerHandle handle);
  void Resume(TimerHandle handle);
  void Cancel(TimerHandle handle);
  void CancelAll();

  bool IsDone(TimerHandle handle) const;  // completed (one-shot), cancelled, owner gone, or unknown
  bool IsPaused(TimerHandle handle) const;
  // Seconds of the current cycle elapsed so far, paused time excluded; 0 for a stale handle.
  float GetTimeElapsed(TimerHandle handle) const;
  float GetTimeRemaining(TimerHandle handle) const;
  float GetDuration(TimerHandle handle) const;  // 0 for a stale handle
  size_t ActiveCount() const;

  int Order() const override { return 20; }  // after routines (10), before tweens (30)
  void AfterUpdate() override;
  void ObjectDestroyed(SceneObject& object) override;

 private:
  struct Timer {
    uint32_t slot = 0;
    uint32_t generation = 1;
    bool live = false;  // registered and not yet done
    bool paused = false;
    bool isLooped = false;
    bool usesRealTime = false;
    bool hasOwner = false;
    double duration = 0;
    double start = 0;     // clock reading at which the current cycle began (shifted by pauses)
    double pausedAt = 0;  // clock reading when paused; meaningful while `paused`
    uint64_t registeredFrame = 0;
    Handle<SceneObject> owner;
    std::function<void()> onComplete;
    std::function<void(float)> onUpdate;
  };

  Timer* Find(TimerHandle handle) const;
  double Now(const Timer& t) const;
  double Elapsed(const Timer& t) const;
  void Finish(Timer& t);
  void FireCycles(Timer& t);
  void Sweep();

  Runtime& rt_;
  // Timers live behind stable pointers: an action may register timers (growing the table) while
  // another timer's action is running. Slots are reused only after a sweep.
  std::vector<std::unique_ptr<Timer>> slots_;  // index 0 unused
  std::vector<uint32_t> free_;                 // slots ready for reuse
  std::vector<uint32_t> order_;                // live slots, in registration order
  std::vector<uint32_t> finished_;             // done since the last sweep
  std::vector<uint32_t> released_;             // scratch of Sweep
  size_t owned_ = 0;                           // live timers with an owner
  int depth_ = 0;                              // > 0 while actions run
};

// The current runtime's scheduler.
inline TimerScheduler& Timers() {
  return Runtime::Current().Service<TimerScheduler>();
}

}  // namespace engine
