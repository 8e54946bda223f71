#pragma once
// The one class that talks to the native layer: one method per native call on the activity
// that runs the game. Until Init finds that activity every call is skipped (IsADLoaded answers
// false); errors the native layer raises during a call reach the caller as engine::JavaError.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/native/java_class.h"

namespace game {

struct NativeSettings;
class RequestCallback;

class AndroidSDK {
 public:
  // Looks up the player activity class when there is a VM; a missing class is a warning, and
  // leaves the activity absent.
  explicit AndroidSDK(const NativeSettings& settings);

  void Init();
  void CallShake(int64_t shake);
  void CallADInit(RequestCallback& _callBackListener);
  void ADRequest();
  void ADShow(int32_t id);
  bool IsADLoaded(int32_t id);
  void ShowBanner(const engine::JavaObject& obj);
  void RemoveBanner();
  void LoadAdFailToRequest(int32_t id);
  void CallAndroidMethod(std::string_view methodName, std::span<const engine::JavaValue> args);

  engine::JavaClass javaClass;         // the player activity class; absent without a VM
  engine::JavaObject currentActivity;  // null until Init finds the activity

 private:
  std::string activityField_;  // the class's static field holding the activity
};

}  // namespace game
