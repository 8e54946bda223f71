/*
 * Forwards ad, banner and vibration requests to Java methods of the game's activity, which it
 * calls by name. The constructor finds the activity class, Init reads the activity from that
 * class's static field, and each later call tests the stored reference first. So Init has to run
 * before a call can have an effect.
 */
#include "game/native/android_sdk.h"

#include "engine/log/log.h"
#include "engine/native/java_vm.h"
#include "game/native/native_settings.h"
#include "game/native/request_callback.h"

namespace game {

AndroidSDK::AndroidSDK(const NativeSettings& settings) : activityField_(settings.currentActivityField) {
  if (!engine::JavaVm::Available()) return;
  try {
    // A failed lookup must not stop construction: javaClass stays empty, and Init reports that
    // again and returns.
    javaClass = engine::JavaClass::Find(settings.playerActivityClass);
  } catch (const engine::JavaError& e) {
    engine::Log::Warning(std::string("player activity class missing, native calls are skipped: ") + e.what());
  }
}

void AndroidSDK::Init() {
  if (!javaClass) {
    engine::Log::Warning(engine::JavaVm::Available()
                             ? "no player activity class: native ad and vibration calls are skipped"
                             : "no Java VM: native ad and vibration calls are skipped");
    return;
  }
  // The activity is read once and kept, so a change of the static field goes unnoticed until Init
  // runs again. A JavaError raised here is not caught.
  currentActivity = javaClass.GetStatic<engine::JavaObject>(activityField_);
}

void AndroidSDK::CallShake(int64_t shake) {
  if (currentActivity) currentActivity.Call("showVibratorNoDelay", shake);
}

void AndroidSDK::CallADInit(RequestCallback& _callBackListener) {
  if (currentActivity) currentActivity.Call("ADSDKInit", _callBackListener.JavaInstance());
}

void AndroidSDK::ADRequest() {
  // Logged before the test, so the line appears even when the request is skipped.
  engine::Log::Info("广告请求................");
  if (currentActivity) currentActivity.Call("Request");
}

void AndroidSDK::ADShow(int32_t id) {
  engine::Log::Info("广告展示................");
  if (currentActivity) currentActivity.Call("ShowAD", id);
}

bool AndroidSDK::IsADLoaded(int32_t id) {
  return currentActivity && currentActivity.Call<bool>("isLoadedAD", id);
}

void AndroidSDK::ShowBanner(const engine::JavaObject& obj) {
  if (currentActivity) currentActivity.Call("addBanner", obj);
}

void AndroidSDK::RemoveBanner() {
  if (currentActivity) currentActivity.Call("removeBanner");
}

// "request" in lower case: the native side's re-request, not the "Request" of ADRequest.
void AndroidSDK::LoadAdFailToRequest(int32_t id) {
  if (currentActivity) currentActivity.Call("request", id);
}

void AndroidSDK::CallAndroidMethod(std::string_view methodName, std::span<const engine::JavaValue> args) {
  if (currentActivity) currentActivity.CallWith(methodName, args);
}

}  // namespace game
