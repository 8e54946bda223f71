/*
 * Turns named calls from the Java ad library into typed methods. Invoke matches the method name
 * and argument count, converts the arguments and calls the handler, which logs the event. Banner
 * and reward events then go through the main-thread poster to SDKUtil or to the two reward
 * actions; the others end with the log line.
 */
#include "game/native/request_callback.h"

#include "engine/log/log.h"
#include "game/native/sdk_util.h"

namespace game {

RequestCallback::RequestCallback(engine::Runtime& rt, std::string interfaceName)
    : JavaProxy(std::move(interfaceName)), mainThread_(rt.Service<engine::MainThreadQueue>().poster()) {}

// A callback in flight still uses this object: wait for it before anything goes.
RequestCallback::~RequestCallback() {
  // Has to happen in this body: the reward actions and the poster are members, and they are
  // destroyed before the base class destructor runs.
  Detach();
}

void RequestCallback::onAdDataFinish(const engine::JavaValue& ad) {
  engine::Log::Info("onAdDataFinish: " + ad.ToString());
}

void RequestCallback::onAdClicked(const engine::JavaValue& ad) {
  engine::Log::Info("onAdClicked: " + ad.ToString());
}

void RequestCallback::onAdFail(const engine::JavaValue& error) {
  engine::Log::Info("onAdFail: " + error.ToString());
}

void RequestCallback::onAdLoadWithPos(const engine::JavaValue& ad, int32_t adpos) {
  engine::Log::Info("onAdLoadWithPos: " + ad.ToString() + " adpos=" + std::to_string(adpos));
  // The lambda owns its JavaObject because it may run after Invoke has returned and its arguments
  // are gone. The position is only logged.
  mainThread_.RunOrPost([banner = ad.AsObject()] { SDKUtil::Instance().ShowBanner(banner); });
}

void RequestCallback::onAdRewarded(int32_t adpos) {
  engine::Log::Info("Sussece To Show OfflineCoin Video" + std::to_string(adpos));
  mainThread_.RunOrPost([this, adpos] {
    // The action is tested when the lambda runs, not when it is posted, so one set in between is
    // still called.
    if (OnAdRewarded) OnAdRewarded(adpos);
  });
}

void RequestCallback::onAdDontRewarded(int32_t reason) {
  engine::Log::Info("onAdDontRewarded: the ad gave no reward, reason=" + std::to_string(reason));
  mainThread_.RunOrPost([this, reason] {
    if (OnAdDontRewarded) OnAdDontRewarded(reason);
  });
}

engine::JavaValue RequestCallback::Invoke(std::string_view method, std::span<const engine::JavaValue> args) {
  // A different interface behind the setting would send other arguments: say so, and let the
  // ad library's thread go on.
  try {
    if (method == "onAdDataFinish" && args.size() == 1)
      onAdDataFinish(args[0]);
    else if (method == "onAdClicked" && args.size() == 1)
      onAdClicked(args[0]);
    else if (method == "onAdFail" && args.size() == 1)
      onAdFail(args[0]);
    else if (method == "onAdLoadWithPos" && args.size() == 2)
      onAdLoadWithPos(args[0], args[1].AsInt());
    else if (method == "onAdRewarded" && args.size() == 1)
      onAdRewarded(args[0].AsInt());
    else if (method == "onAdDontRewarded" && args.size() == 1)
      onAdDontRewarded(args[0].AsInt());
    else
      engine::Log::Warning("RequestCallback: no callback " + std::string(method) + " with " +
                           std::to_string(args.size()) + " arguments, ignored");
  } catch (const engine::JavaError& e) {
    // Covers what runs inside Invoke; an action that was posted runs later, outside this handler.
    engine::Log::Warning("RequestCallback: " + std::string(method) + " ignored: " + e.what());
  }
  // Each callback answers with an empty value, the ignored ones too.
  return {};
}

}  // namespace game
