#pragma once
// A button of the main page that turns one player setting ("Sound", "Vibration" or "Music") on
// and off. Its label says the setting's state ("SOUND ON", "MUSIC OFF") and follows it when the
// keys M, V and N change it too.
#include <string>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"
#include "engine/ui/text.h"

namespace game {

class SettingToggle final : public engine::Component {
 public:
  std::string Setting;           // "Sound", "Vibration" or "Music"
  engine::Handle<engine::Text> Label;

  static void Describe(engine::TypeBuilder<SettingToggle>& t) {
    t.Field("Setting", &SettingToggle::Setting).Field("Label", &SettingToggle::Label);
  }

 protected:
  void Awake() override;
  void Update() override;

 private:
  bool Known() const;
  bool Current() const;
  void Refresh();

  int shown_ = -1;  // the state the label shows: 0 off, 1 on, -1 not yet drawn
};

}  // namespace game
