#pragma once
// What the game makes heard and felt, and when: one call per game moment, so the choice of sound,
// its volume and pitch, and the buzz that goes with it live here and not in the actors. Also the
// three player settings, "Sound", "Vibration" and "Music" (1 on, 0 off, default 1), kept in the
// preferences. The music loops under everything from start-up on; "Sound" off silences it too.
#include <cstdint>
#include <span>
#include <string_view>

namespace game {

class GameSounds {
 public:
  static constexpr std::string_view SoundKey = "Sound";
  static constexpr std::string_view VibrationKey = "Vibration";
  static constexpr std::string_view MusicKey = "Music";
  // The music's level under the effects (its loudest note is 0.5 x this), and how far the
  // level-complete jingle pushes it down while it plays.
  static constexpr float MusicVolume = 0.25f;
  static constexpr float MusicDuck = 0.3f;
  static constexpr int ObstacleBuzzMs = 60;
  static constexpr int SliceTickMs = 10;
  static constexpr float SliceTickGapSeconds = 0.1f;  // at most one tick this often
  static constexpr int LevelCompleteBuzzMs = 120;

  // Every sound file the game plays, by name (after Init: the fruit table adds the squishes).
  static std::span<const std::string_view> Names();
  // Loads the sounds (warnings for missing or broken files come now), a squish for each kind of
  // the fruit table ("squish_" + Model), starts the music and applies the settings.
  static void Init();

  static void Swish();                 // the start of a down-stroke of the knife
  static void Squish(int32_t fruit);   // a piece cut loose; `fruit`: its EnemyType value, the table's FruitID
  static void Splash();                // the juice: once per fruit, at its first piece
  static void SliceTick();             // a light tick in the hand for a scoring hit
  static void Star(int32_t n);         // the result page's n-th star (1..3) filling
  static void Obstacle(bool iron);     // the knife on a board or an iron plate, with a buzz
  static void FinishGate();
  static void LevelComplete();         // the jingle (just after the gate's chime, the music ducked under it) and a long buzz
  static void Tap();                   // a button

  static bool SoundOn();
  static bool VibrationOn();
  static bool MusicOn();
  static void SetSound(bool on);       // stored at once; the mix follows
  static void SetVibration(bool on);
  static void SetMusic(bool on);
  static void ToggleSound() { SetSound(!SoundOn()); }
  static void ToggleVibration() { SetVibration(!VibrationOn()); }
  static void ToggleMusic() { SetMusic(!MusicOn()); }
};

}  // namespace game
