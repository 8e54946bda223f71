/*
 * Ties one button to one of two player settings kept by GameSounds. Awake checks the setting's
 * name and adds the click listener; a click changes the setting and redraws the label, and Update
 * redraws it when the setting changed elsewhere.
 */
#include "game/ui/setting_toggle.h"

#include "engine/log/log.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/button.h"
#include "game/core/game_sounds.h"

namespace game {

bool SettingToggle::Known() const {
  return Setting == GameSounds::SoundKey || Setting == GameSounds::VibrationKey;
}

bool SettingToggle::Current() const {
  // Any name but the sound key reads as vibration, so the result means something only when Known
  // holds.
  return Setting == GameSounds::SoundKey ? GameSounds::SoundOn() : GameSounds::VibrationOn();
}

void SettingToggle::Awake() {
  if (!Known()) {
    engine::Log::Warning("SettingToggle on '" + gameObject().name + "': setting '" + Setting +
                         "' is neither \"Sound\" nor \"Vibration\"; the button does nothing");
    return;
  }
  engine::Button* button = GetComponent<engine::Button>();
  if (!button) {
    engine::Log::Warning("SettingToggle on '" + gameObject().name + "' has no Button beside it");
    return;
  }
  engine::Handle<SettingToggle> self(this);
  button->onClick.AddListener([self] {
    SettingToggle* toggle = self.Get();
    if (!toggle) return;
    if (toggle->Setting == GameSounds::SoundKey)
      GameSounds::ToggleSound();
    else
      GameSounds::ToggleVibration();
    GameSounds::Tap();  // after the change: turning sound on is answered, turning it off is not
    toggle->Refresh();
  });
  Refresh();
}

void SettingToggle::Update() {
  // shown_ starts at -1, which matches neither 0 nor 1, so a toggle without a Button still gets
  // its label drawn here.
  if (Known() && shown_ != int(Current())) Refresh();
}

void SettingToggle::Refresh() {
  const bool on = Current();
  // Recorded before the label check, so a toggle without a label does not refresh again on each
  // update.
  shown_ = on;
  engine::Text* label = Label.Get();
  if (!label) return;
  label->text = std::string(Setting == GameSounds::SoundKey ? "SOUND " : "BUZZ ") + (on ? "ON" : "OFF");
  label->color.a = on ? 1.0f : 0.55f;
}

}  // namespace game
