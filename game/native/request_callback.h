#pragma once
// The object handed to the native ad library to receive its events: a proxy of the ad
// library's callback interface (its name is a setting), whose methods arrive here by name.
//
// Threads: the ad library calls on threads of its own. The log lines are written right there
// (the log is thread-safe); everything that touches game state (the banner call, the reward
// actions and with them SDKUtil's FailCount) is handed to the main thread and runs at the start
// of the next frame. A callback made on the main thread runs at once. So FailCount and the
// reward actions are only ever touched by the main thread and need no lock.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/native/java_proxy.h"
#include "engine/native/main_thread_queue.h"

namespace game {

class RequestCallback final : public engine::JavaProxy {
 public:
  RequestCallback(engine::Runtime& rt, std::string interfaceName);
  ~RequestCallback() override;

  // Set by SDKUtil.Init; called on the main thread.
  std::function<void(int32_t)> OnAdRewarded;
  std::function<void(int32_t)> OnAdDontRewarded;

  // The callback interface, callable from any thread.
  void onAdDataFinish(const engine::JavaValue& ad);
  void onAdClicked(const engine::JavaValue& ad);
  void onAdFail(const engine::JavaValue& error);
  void onAdLoadWithPos(const engine::JavaValue& ad, int32_t adpos);
  void onAdRewarded(int32_t adpos);
  void onAdDontRewarded(int32_t reason);

  engine::JavaValue Invoke(std::string_view method, std::span<const engine::JavaValue> args) override;

 private:
  engine::MainThreadQueue::Poster mainThread_;  // stays safe when the queue goes first
};

}  // namespace game
