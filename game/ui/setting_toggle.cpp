/*
 * Ties a button and its label to one of the game's sound, music or vibration settings, chosen by a
 * key string. Waking hooks the click, which flips the setting and redraws the label. Each update
 * compares the live value with the one last drawn, so a change made elsewhere shows too.
 */
#include "game/ui/setting_toggle.h"

#include "engine/log/log.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/button.h"
#include "game/core/game_sounds.h"

namespace game {

bool SettingToggle::Known() const {
  return Setting == GameSounds::SoundKey || Setting == GameSounds::VibrationKey || Setting == GameSounds::MusicKey;
}

// An unrecognised key falls through to vibration, so Update asks Known() first and Awake returns
// before its Refresh().
bool SettingToggle::Current() const {
  if (Setting == GameSounds::SoundKey) return GameSounds::SoundOn();
  if (Setting == GameSounds::MusicKey) return GameSounds::MusicOn();
  return GameSounds::VibrationOn();
}

void SettingToggle::Awake() {
  if (!Known()) {
    engine::Log::Warning("SettingToggle on '" + gameObject().name + "': setting '" + Setting +
                         "' is not \"Sound\", \"Vibration\" or \"Music\"; the button does nothing");
    return;
  }
  engine::Button* button = GetComponent<engine::Button>();
  if (!button) {
    engine::Log::Warning("SettingToggle on '" + gameObject().name + "' has no Button beside it");
    return;
  }
  // The listener holds a handle, not a raw pointer, so a click after this component is destroyed
  // does nothing.
  engine::Handle<SettingToggle> self(this);
  button->onClick.AddListener([self] {
    SettingToggle* toggle = self.Get();
    if (!toggle) return;
    if (toggle->Setting == GameSounds::SoundKey)
      GameSounds::ToggleSound();
    else if (toggle->Setting == GameSounds::MusicKey)
      GameSounds::ToggleMusic();
    else
      GameSounds::ToggleVibration();
    GameSounds::Tap();  // after the change: turning sound on is answered, turning it off is not
    toggle->Refresh();
  });
  Refresh();
}

void SettingToggle::Update() {
  if (Known() && shown_ != int(Current())) Refresh();
}

void SettingToggle::Refresh() {
  const bool on = Current();
  // Stored before the label check; otherwise a toggle without a label would refresh again on every
  // update.
  shown_ = on;
  engine::Text* label = Label.Get();
  if (!label) return;
  const char* name = Setting == GameSounds::SoundKey ? "SOUND " : Setting == GameSounds::MusicKey ? "MUSIC " : "BUZZ ";
  label->text = std::string(name) + (on ? "ON" : "OFF");
  label->color.a = on ? 1.0f : 0.55f;
}

}  // namespace game
