#include "game/level/level_rule.h"

#include <algorithm>
#include <string>

namespace game {
namespace {

// splitmix64: small, well mixed and the same on every machine.
class Stream {
 public:
  explicit Stream(int32_t level) : state_(0x4B657374724C766CULL ^ (static_cast<uint64_t>(static_cast<uint32_t>(level)) * 0x9E3779B97F4A7C15ULL)) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // In [0, n).
  int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

std::string Entry(int32_t type, int32_t count) {
  return std::to_string(type) + ":" + std::to_string(count);
}

}  // namespace

float LevelRule::SpeedOf(int32_t level) {
  if (level <= 12) return kBaseSpeed;
  const int32_t steps = std::min(level, kTopSpeedLevel) - 12;  // 0..48
  // In eighths of a unit: 96 at level 12, 144 at level 60, exact in a float.
  return static_cast<float>(96 + steps) / 8.0f;
}

Entity_Level::Param LevelRule::Make(int32_t level, int32_t fruitKinds) {
  const int32_t kinds = std::max(fruitKinds, 1);
  Stream rng(level);
  const int64_t past = std::max<int64_t>(0, static_cast<int64_t>(level) - 13);
  const int32_t target = static_cast<int32_t>(std::min<int64_t>(kMinSlots + past / 2, kMaxSlots));
  const bool bonus = IsBonus(level);
  const int32_t chance = static_cast<int32_t>(std::min<int64_t>(30 + past, 60));

  Entity_Level::Param p;
  p.Level = level;
  p.Speed = SpeedOf(level);
  std::vector<bool> used(static_cast<size_t>(kinds), false);
  int32_t slots = 0, fruitSlots = 0, obstacles = 0, last = -1;
  const auto fruit = [&](int32_t kind, int32_t count) {
    p.FruitTypesNew.push_back(Entry(kind, count));
    used[static_cast<size_t>(kind)] = true;
    slots += count;
    fruitSlots += count;
    last = kind;
  };
  const auto obstacle = [&](int32_t type, int32_t count) {
    p.FruitTypesNew.push_back(Entry(type, count));
    slots += count;
    obstacles += count;
  };
  const auto nextKind = [&] {
    int32_t kind = rng.Below(kinds);
    if (kinds > 1 && kind == last) kind = (kind + 1 + rng.Below(kinds - 1)) % kinds;
    return kind;
  };
  while (slots < target) {
    fruit(nextKind(), 2 + rng.Below(5));
    if (bonus || slots >= target || rng.Below(100) >= chance) continue;
    // The patterns open up as the levels go on.
    const int32_t patterns = level >= 25 ? 5 : level >= 16 ? 4 : level >= 14 ? 3 : 1;
    switch (rng.Below(patterns)) {
      case 0: obstacle(-1, 1); break;                     // a board
      case 1: obstacle(-1, 2); break;                     // a pair of boards
      case 2: fruit(nextKind(), 1); obstacle(-1, 1); break;  // a lone fruit right before a board
      case 3: obstacle(-2, 1); break;                     // an iron plate
      default: obstacle(-1, 1); obstacle(-2, 1); break;   // a board, then an iron plate
    }
  }
  p.LevelLength = fruitSlots * 6;
  p.ObstacleCount = obstacles;
  for (int32_t k = 0; k < kinds; ++k)
    if (used[static_cast<size_t>(k)]) p.FruitTypes.push_back(k);
  return p;
}

}  // namespace game
