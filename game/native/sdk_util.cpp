#include "game/native/sdk_util.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/log/log.h"
#include "engine/native/java_vm.h"
#include "engine/scene/runtime.h"
#include "game/native/callback_handler.h"
#include "game/native/um_sdk.h"

namespace game {
namespace {

// A static call on a sharing utility class; these do not wait for Init, so no VM is only a
// warning, while the errors of a present VM reach the caller.
template <class... A>
void CallShare(const std::string& className, const char* method, const A&... args) {
  if (!engine::JavaVm::Available()) {
    engine::Log::Warning("no Java VM: " + className + "." + method + " is skipped");
    return;
  }
  engine::JavaClass::Find(className).CallStatic(method, args...);
}

// In the browser the page stands in for the native side (window.kestrumBridge, app/web/shell.js):
// showing an ad and sharing lead to the full game (mraid.open or window.open in a playable ad).
#ifdef __EMSCRIPTEN__
void BridgeCall(const char* what, int32_t id) {
  EM_ASM({ if (window.kestrumBridge && window.kestrumBridge[UTF8ToString($0)]) window.kestrumBridge[UTF8ToString($0)]($1); },
         what, id);
}
bool BridgeAdLoaded(int32_t id) {
  return EM_ASM_INT({ return window.kestrumBridge && window.kestrumBridge.isAdLoaded($0) ? 1 : 0; }, id) != 0;
}
#endif

}  // namespace

// The members are initialised in declaration order, so rt_ and settings_ are ready before the
// bridge and the listener read them.
SDKUtil::SDKUtil()
    : rt_(engine::Runtime::Current()),
      settings_(rt_.Service<NativeSettings>()),
      androidSDK(settings_),
      mSDKCallbackListener(rt_, settings_.adCallbackInterface) {}

void SDKUtil::Init() {
  // The activity must come first, or CallADInit would be skipped. The reward actions are set
  // before the listener is handed over, so the first event already finds them.
  androidSDK.Init();
  UmSdk::Instance().Init();
  mSDKCallbackListener.OnAdRewarded = [this](int32_t adpos) { onAdRewarded(adpos); };
  mSDKCallbackListener.OnAdDontRewarded = [this](int32_t adpos) { onAdDontRewarded(adpos); };
  androidSDK.CallADInit(mSDKCallbackListener);
}

void SDKUtil::CallShake(int64_t shake) {
  androidSDK.CallShake(shake);
}
void SDKUtil::ADRequest() {
  androidSDK.ADRequest();
}
void SDKUtil::ADShow(int32_t id) {
  androidSDK.ADShow(id);
#ifdef __EMSCRIPTEN__
  BridgeCall("showAd", id);
#endif
}
bool SDKUtil::IsADLoaded(int32_t id) {
#ifdef __EMSCRIPTEN__
  return BridgeAdLoaded(id);
#else
  return androidSDK.IsADLoaded(id);
#endif
}
void SDKUtil::ShowBanner(const engine::JavaObject& obj) {
  androidSDK.ShowBanner(obj);
}
void SDKUtil::RemoveBanner() {
  androidSDK.RemoveBanner();
}

void SDKUtil::onAdRewarded(int32_t adpos) {
  engine::Log::Info("--激励视频播放完毕--id=" + std::to_string(adpos));
  FailCount[adpos] = 0;
}

void SDKUtil::onAdDontRewarded(int32_t /*adpos*/) {}

void SDKUtil::LoadAdFailCount(int32_t id) {
  auto it = FailCount.find(id);
  if (it == FailCount.end()) {
    FailCount.emplace(id, 1);
    return;
  }
  // A new placement starts at 1, then goes to 2, and at 3 the request is sent. After the reset to
  // 0 it again takes 1, 2, 3. If the call throws, the count stays, and the next failure asks
  // again.
  if (++it->second > 2) {
    androidSDK.LoadAdFailToRequest(id);
    it->second = 0;
  }
}

void SDKUtil::ShareFaceBook(ShareType type) {
  rt_.Service<CallbackHandler::Statics>().ShareType = type;
#ifdef __EMSCRIPTEN__
  BridgeCall("share", static_cast<int32_t>(type));
  return;
#endif
  CallShare(settings_.facebookShareClass, "startShareFB", "hello");
}

void SDKUtil::ShareMessenger(std::string_view title, std::string_view context, std::string_view param) {
#ifdef __EMSCRIPTEN__
  BridgeCall("share", 0);
  return;
#endif
  CallShare(settings_.messengerShareClass, "startShareMessenger", title, context, param);
}

}  // namespace game
