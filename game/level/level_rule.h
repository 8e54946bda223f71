#pragma once
// Levels past the table. The table's rows are the first levels; every later level, up to the
// largest stored number (2^31 - 1), is made from its number alone by one rule, as a row of the
// table's own form ("T:N" entries, a target, a speed) that the usual expansion turns into slots.
// The rule uses integers only (no floating-point maths, no library randomness), so a level number
// gives the same level on every machine and in the browser.
//
// For level L past the table, with K fruit kinds:
// - a random stream seeded by L (splitmix64 of L and a fixed salt) makes every choice below;
// - length: 56 slots at level 13, one more every second level, at most 150;
// - fruit come in runs of 2 to 6 of one kind, never the same kind twice in a row, so all K mix;
// - after a run, an obstacle pattern with a chance of 30% at level 13 rising by 1% a level to
//   60%: a board ("-1:1"), from level 14 a pair of boards ("-1:2") or a lone fruit right before
//   a board, from level 16 an iron plate ("-2:1"), from level 25 a board and an iron plate;
// - every 5th level from 15 on is a bonus level: fruit only, no obstacles;
// - speed: 12 units/s up to level 12, then 0.125 more a level to 18 at level 60, and 18 after;
// - target (LevelLength): 6 points per fruit slot, well below what the fruit give (each has at
//   least 5 pieces of 2 points), so every level can be filled.
#include <cstdint>

#include "game/level/entity_level.h"

namespace game {

class LevelRule {
 public:
  static constexpr int32_t kMinSlots = 56;
  static constexpr int32_t kMaxSlots = 150;
  static constexpr float kBaseSpeed = 12.0f;  // the track's speed when a row names none
  static constexpr float kTopSpeed = 18.0f;
  static constexpr int32_t kTopSpeedLevel = 60;

  // The row of level `level` (any number; the rule is meant for those past the table) for a
  // fruit table of `fruitKinds` kinds (at least 1).
  static Entity_Level::Param Make(int32_t level, int32_t fruitKinds);

  // Every 5th level from 15 on.
  static bool IsBonus(int32_t level) { return level >= 15 && level % 5 == 0; }
  // The speed the rule gives level `level`.
  static float SpeedOf(int32_t level);
};

}  // namespace game
