/*
 * Maps string keys to handles of timers that run in the engine's shared scheduler. Setting a timer
 * registers it there and stores its handle in actionDic, and the other calls look the handle up by
 * key and pass it on. Repeating timers keep their entry until removed, while a one-shot drops its
 * own as it fires.
 */
#include "game/core/real_timer.h"

#include <stdexcept>

#include "engine/log/log.h"

namespace game {

bool RealTimer::Refused(std::string_view key) const {
  if (actionDic.find(key) == actionDic.end()) return false;
  engine::Log::Error("The TimeKey Is Existed", key);
  return true;
}

void RealTimer::SetTimer(std::string_view _key, float _time, std::function<void()> _action) {
  if (Refused(_key)) return;
  const engine::TimerHandle handle =
      engine::Timers().Register(_time, std::move(_action), nullptr, /*isLooped=*/true, /*usesRealTime=*/true);
  actionDic.emplace(std::string(_key), handle);
}

void RealTimer::SetOnceTimer(std::string_view _key, float _time, std::function<void()> _action) {
  if (Refused(_key)) return;
  // Finds its handle by key when it fires, because the handle does not exist until Register
  // returns. The entry goes before the action runs; otherwise an action that sets the same key
  // again would be refused.
  auto step = [this, key = std::string(_key), action = std::move(_action)] {
    auto it = actionDic.find(key);
    if (it != actionDic.end()) {
      engine::Timers().Cancel(it->second);
      actionDic.erase(it);
    }
    // An empty action is allowed here: the timer then just frees its key.
    if (action) action();
  };
  const engine::TimerHandle handle =
      engine::Timers().Register(_time, std::move(step), nullptr, /*isLooped=*/false, /*usesRealTime=*/true);
  actionDic.emplace(std::string(_key), handle);
}

void RealTimer::PauseTimer(std::string_view _key) {
  auto it = actionDic.find(_key);
  if (it != actionDic.end()) engine::Timers().Pause(it->second);
}

void RealTimer::Resume(std::string_view _key) {
  auto it = actionDic.find(_key);
  if (it != actionDic.end()) engine::Timers().Resume(it->second);
}

void RealTimer::RemoveTimer(std::string_view _key) {
  auto it = actionDic.find(_key);
  if (it == actionDic.end()) return;
  engine::Timers().Cancel(it->second);
  actionDic.erase(it);
}

// Reaches only the timers set through this object, not others in the same scheduler.
void RealTimer::PauseAll() {
  for (const auto& [key, handle] : actionDic) engine::Timers().Pause(handle);
}

void RealTimer::ResumeAll() {
  for (const auto& [key, handle] : actionDic) engine::Timers().Resume(handle);
}

void RealTimer::RemoveAllTimer() {
  for (const auto& [key, handle] : actionDic) engine::Timers().Cancel(handle);
  actionDic.clear();
}

float RealTimer::GetSurplusTime(std::string_view _key) const {
  auto it = actionDic.find(_key);
  if (it == actionDic.end()) throw std::out_of_range("no timer under the key '" + std::string(_key) + "'");
  const engine::TimerScheduler& timers = engine::Timers();
  // A 30 s timer that has run for 12 s gives 18.
  return timers.GetDuration(it->second) - timers.GetTimeElapsed(it->second);
}

}  // namespace game
