#pragma once
// The native names the bridge uses, from "native.json" in the data folder or, failing that, in
// the package folder; each missing or unusable entry keeps its default:
//   {"playerActivityClass": "com.kestrum.player.KestrumPlayer",
//    "currentActivityField": "currentActivity",
//    "adCallbackInterface": "com.kestrum.ads.AdRequestCallback",
//    "facebookShareClass": "com.kestrum.share.FacebookShareUtil",
//    "messengerShareClass": "com.kestrum.share.MessengerShareUtil"}
// Class names must be Java binary names (dotted identifiers, $ for nested classes) and the field
// a Java identifier: the file is outside input, and it names what the bridge looks up.
#include <string>

namespace engine {
class Runtime;
}

namespace game {

struct NativeSettings {
  static constexpr const char* kFileName = "native.json";

  std::string playerActivityClass = "com.kestrum.player.KestrumPlayer";
  std::string currentActivityField = "currentActivity";  // static field holding the activity
  std::string adCallbackInterface = "com.kestrum.ads.AdRequestCallback";
  std::string facebookShareClass = "com.kestrum.share.FacebookShareUtil";
  std::string messengerShareClass = "com.kestrum.share.MessengerShareUtil";

  NativeSettings() = default;
  // As a service (`rt.Service<NativeSettings>()`): read once per runtime, with a warning for
  // a broken file or entry.
  explicit NativeSettings(engine::Runtime& rt);
};

}  // namespace game
