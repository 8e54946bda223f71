#include "game/core/game_sounds.h"

#include <array>

#include "engine/audio/audio.h"
#include "engine/haptics/haptics.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/runtime.h"
#include "engine/timer/timer_scheduler.h"
#include "game/core/game_music.h"

namespace game {
namespace {

constexpr std::array<std::string_view, 12> kNames = {
    "swish", "squish_apple", "squish_lime", "squish_pepper", "squish_banana", "squish_orange",
    "splash", "thud", "clang", "gate", "jingle", "tap"};

// By EnemyType value: Apple 1, Lime 2, Pepper 3, Banana 4, Orange 5.
constexpr std::array<std::string_view, 5> kSquish = {"squish_apple", "squish_lime", "squish_pepper",
                                                     "squish_banana", "squish_orange"};

// The chime of the gate rings first; the jingle comes in as it fades.
constexpr float kJingleDelay = 0.28f;
// The music stays down from the gate's chime until the jingle (1.3 s) has rung out.
constexpr float kDuckSeconds = kJingleDelay + 1.4f;

engine::Audio& Sound() {
  return engine::Runtime::Current().Service<engine::Audio>();
}
engine::Haptics& Buzz() {
  return engine::Runtime::Current().Service<engine::Haptics>();
}

// Small deterministic variation, so that ten squishes in a row do not sound stamped out: a
// counter through a hash, the same sequence in every run (a headless run's bytes stay the same).
struct Variation {
  uint32_t count = 0;
  float Next() {  // in [-1, 1)
    uint32_t x = ++count * 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    return float(x >> 8) / float(1u << 23) - 1.0f;
  }
};

struct Holder {
  Variation v;
  int ducks = 0;  // level-complete jingles still ringing: the music stays down while any does
};

Holder& State() {
  return engine::Runtime::Current().Service<Holder>();
}

Variation& Vary() {
  return State().v;
}

void ApplyMusicLevel() {
  const float level = GameSounds::MusicOn() ? GameSounds::MusicVolume : 0.0f;
  Sound().mixer().SetMusicGain(State().ducks > 0 ? level * GameSounds::MusicDuck : level);
}

}  // namespace

std::span<const std::string_view> GameSounds::Names() {
  return kNames;
}

void GameSounds::Init() {
  Vary();  // made now, not at the first stroke: a level frame then allocates nothing for it
  Sound().Preload(kNames);
  Sound().SetEnabled(SoundOn());
  Sound().mixer().SetMusic(GameMusic());
  ApplyMusicLevel();
  Buzz().SetEnabled(VibrationOn());
}

void GameSounds::Swish() {
  Variation& v = Vary();
  Sound().Play("swish", 0.8f + 0.1f * v.Next(), 1.0f + 0.05f * v.Next());
}

void GameSounds::Squish(int32_t fruit) {
  const size_t index = fruit >= 1 && fruit <= 5 ? size_t(fruit - 1) : 0;
  Variation& v = Vary();
  // About a semitone either way, a little louder or softer, a little left or right.
  Sound().Play(kSquish[index], 0.9f + 0.1f * v.Next(), 1.0f + 0.06f * v.Next(), 0.25f * v.Next());
}

void GameSounds::Splash() {
  Variation& v = Vary();
  Sound().Play("splash", 0.6f + 0.1f * v.Next(), 1.0f + 0.08f * v.Next(), 0.3f * v.Next());
}

void GameSounds::Obstacle(bool iron) {
  Sound().Play(iron ? "clang" : "thud");
  Buzz().Vibrate(ObstacleBuzzMs);
}

void GameSounds::FinishGate() {
  Sound().Play("gate");
}

void GameSounds::LevelComplete() {
  Buzz().Vibrate(LevelCompleteBuzzMs);
  engine::Timers().Register(kJingleDelay, [] { Sound().Play("jingle"); });
  ++State().ducks;
  ApplyMusicLevel();
  engine::Timers().Register(kDuckSeconds, [] {
    --State().ducks;
    ApplyMusicLevel();
  });
}

void GameSounds::Tap() {
  Sound().Play("tap");
}

bool GameSounds::SoundOn() {
  return engine::PlayerPrefs::GetInt(SoundKey, 1) != 0;
}

bool GameSounds::VibrationOn() {
  return engine::PlayerPrefs::GetInt(VibrationKey, 1) != 0;
}

bool GameSounds::MusicOn() {
  return engine::PlayerPrefs::GetInt(MusicKey, 1) != 0;
}

void GameSounds::SetMusic(bool on) {
  engine::PlayerPrefs::SetInt(MusicKey, on ? 1 : 0);
  ApplyMusicLevel();
}

void GameSounds::SetSound(bool on) {
  engine::PlayerPrefs::SetInt(SoundKey, on ? 1 : 0);
  Sound().SetEnabled(on);
}

void GameSounds::SetVibration(bool on) {
  engine::PlayerPrefs::SetInt(VibrationKey, on ? 1 : 0);
  Buzz().SetEnabled(on);
}

}  // namespace game
