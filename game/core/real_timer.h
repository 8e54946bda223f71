#pragma once
// Timers addressed by name, on real time (the time scale neither slows nor stops them).
//
//   RealTimer::Instance().SetTimer("autosave", 30.0f, [] { ... });    // repeating
//   RealTimer::Instance().SetOnceTimer("hint", 2.0f, [] { ... });     // forgets its key as it fires
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/timer/timer_scheduler.h"
#include "game/core/singleton.h"

namespace game {

class RealTimer : public Singleton<RealTimer> {
 public:
  // A key is present from the moment its timer is set until it is removed or, for a one-shot
  // timer, until it fires (just before its action runs, so the action may reuse the key).
  std::map<std::string, engine::TimerHandle, std::less<>> actionDic;

  // A key already in use is refused with "The TimeKey Is Existed" in the error log; the timer
  // under it is left as it is.
  void SetTimer(std::string_view _key, float _time, std::function<void()> _action);
  void SetOnceTimer(std::string_view _key, float _time, std::function<void()> _action);

  // Each does nothing for a key that is not registered.
  void PauseTimer(std::string_view _key);
  void Resume(std::string_view _key);
  void RemoveTimer(std::string_view _key);

  void PauseAll();
  void ResumeAll();
  void RemoveAllTimer();

  // Seconds left in the current cycle. Throws std::out_of_range for a key that is not registered.
  float GetSurplusTime(std::string_view _key) const;

 private:
  bool Refused(std::string_view key) const;
};

}  // namespace game
