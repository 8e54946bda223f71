#pragma once
// The facade over the native bridge: ads, vibration, sharing, the ad callbacks and a failure
// counter per ad placement. Nothing in the game starts it; a host that wants ads calls Init.
//
// A singleton (one per runtime), made on first use together with the activity class lookup and
// the callback proxy. Its operations belong to the main thread; the ad library's callbacks reach
// it there through RequestCallback.
#include <cstdint>
#include <map>
#include <string_view>

#include "engine/native/java_object.h"
#include "game/core/singleton.h"
#include "game/native/android_sdk.h"
#include "game/native/native_settings.h"
#include "game/native/request_callback.h"
#include "game/native/share_type.h"

namespace game {

class SDKUtil : public Singleton<SDKUtil> {
 private:
  engine::Runtime& rt_;
  const NativeSettings settings_;  // a copy: the settings service may go first at teardown

 public:
  SDKUtil();

  // Fetches the activity, starts analytics, wires the reward callbacks and hands the callback
  // proxy to the ad library.
  void Init();

  void CallShake(int64_t shake);
  void ADRequest();
  void ADShow(int32_t id);
  bool IsADLoaded(int32_t id);
  void ShowBanner(const engine::JavaObject& obj);
  void RemoveBanner();

  void onAdRewarded(int32_t adpos);
  void onAdDontRewarded(int32_t adpos);
  // Counts one load failure of placement `id`; the third since the count last started over
  // asks the native side to request that placement again and starts it over (so does a reward).
  void LoadAdFailCount(int32_t id);

  // Sharing does not need Init; without a VM it is skipped with a warning.
  void ShareFaceBook(ShareType type);
  void ShareMessenger(std::string_view title, std::string_view context, std::string_view param);

  AndroidSDK androidSDK;
  RequestCallback mSDKCallbackListener;
  std::map<int32_t, int32_t> FailCount;  // load failures per placement since its last reset
};

}  // namespace game
