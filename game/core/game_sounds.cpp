#include "game/core/game_sounds.h"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/haptics/haptics.h"
#include "engine/log/log.h"
#include "engine/serial/config_asset.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/runtime.h"
#include "engine/time/time.h"
#include "engine/timer/timer_scheduler.h"
#include "game/core/game_music.h"
#include "game/core/load_manager.h"
#include "game/core/load_path_manager.h"
#include "game/level/entity_fruit_value.h"

namespace game {
namespace {

// The sounds every game has; each fruit kind adds its own squish, "squish_" + its model.
constexpr std::array<std::string_view, 8> kFixedNames = {"swish", "splash", "thud", "clang",
                                                         "gate",  "jingle", "tap",  "star"};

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
  float lastTick = -1.0f;  // game time of the last slice tick; none yet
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

// The squish of each fruit kind, from the fruit table, made once at start-up so that a hit
// allocates nothing: `squish[k]` for the kind of row k, `fruitIds[k]` its EnemyType value.
struct FruitSounds {
  std::vector<std::string> squish;
  std::vector<int32_t> fruitIds;
  std::vector<std::string_view> names;  // every sound: the fixed ones, then the squishes
};

FruitSounds& Fruit() {
  return engine::Runtime::Current().Service<FruitSounds>();
}

void LoadFruitSounds(FruitSounds& out) {
  out = FruitSounds{};
  try {
    auto asset = std::dynamic_pointer_cast<engine::ConfigAsset>(
        LoadManager::Instance().ResPrefebPool(LoadPathManager::Entity_FruitValue));
    if (asset)
      for (const Entity_FruitValue::Param& kind : asset->As<Entity_FruitValue>()->param) {
        out.squish.push_back("squish_" + kind.Model);
        out.fruitIds.push_back(kind.FruitID);
      }
  } catch (const std::exception& e) {
    // The content check names the table's fault; the game plays on without the squishes.
    engine::Log::Warning(std::string("fruit sounds: ") + e.what());
  }
  out.names.assign(kFixedNames.begin(), kFixedNames.end());
  for (const std::string& name : out.squish) out.names.push_back(name);
}

}  // namespace

std::span<const std::string_view> GameSounds::Names() {
  return Fruit().names;
}

void GameSounds::Init() {
  Vary();  // made now, not at the first stroke: a level frame then allocates nothing for it
  LoadFruitSounds(Fruit());
  Sound().Preload(Fruit().names);
  Sound().SetEnabled(SoundOn());
  Sound().mixer().SetLateMusic(&GameMusicLate());
  ApplyMusicLevel();
  Buzz().SetEnabled(VibrationOn());
}

void GameSounds::Swish() {
  Variation& v = Vary();
  // The chopping sits well under the gate and the jingle, which tell the level is over.
  Sound().Play("swish", 0.5f + 0.06f * v.Next(), 1.0f + 0.05f * v.Next());
}

void GameSounds::Squish(int32_t fruit) {
  const FruitSounds& sounds = Fruit();
  if (sounds.squish.empty()) return;
  size_t index = 0;  // a kind the table does not know squishes like the first
  for (size_t k = 0; k < sounds.fruitIds.size(); ++k)
    if (sounds.fruitIds[k] == fruit) index = k;
  Variation& v = Vary();
  // About a semitone either way, a little louder or softer, a little left or right.
  Sound().Play(sounds.squish[index], 0.6f + 0.07f * v.Next(), 1.0f + 0.06f * v.Next(), 0.25f * v.Next());
}

void GameSounds::Splash() {
  Variation& v = Vary();
  Sound().Play("splash", 0.55f + 0.08f * v.Next(), 1.0f + 0.08f * v.Next(), 0.3f * v.Next());
}

void GameSounds::SliceTick() {
  Holder& state = State();
  // Game time, not the wall clock: a headless run's trace stays the same from run to run.
  const float now = engine::Time::time();
  if (state.lastTick >= 0.0f && now - state.lastTick < SliceTickGapSeconds) return;
  state.lastTick = now;
  Buzz().Vibrate(SliceTickMs);
}

void GameSounds::Star(int32_t n) {
  // A step higher for each star: root, major third, fifth.
  const float pitch = n <= 1 ? 1.0f : n == 2 ? 1.26f : 1.5f;
  Sound().Play("star", 0.9f, pitch);
}

void GameSounds::Obstacle(bool iron) {
  Sound().Play(iron ? "clang" : "thud");
  Buzz().Vibrate(ObstacleBuzzMs);
}

void GameSounds::FinishGate() {
  Sound().Play("gate", 1.3f);
}

void GameSounds::LevelComplete() {
  Buzz().Vibrate(LevelCompleteBuzzMs);
  engine::Timers().Register(kJingleDelay, [] { Sound().Play("jingle", 1.3f); });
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
