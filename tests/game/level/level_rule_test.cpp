// Levels past the table: one rule, the same levels everywhere, every one of them playable.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "game/level/level_config_controller.h"
#include "game/level/level_rule.h"
#include "game/level/level_tables_check.h"

using namespace game;

namespace {

// The number of fruit kinds handed to the rule. The tests take ids from 0 up as fruit and negative
// ids as obstacles.
constexpr int32_t kKinds = 5;

std::vector<int32_t> Slots(const Entity_Level::Param& p) {
  std::vector<int32_t> ids;
  // The entries are expanded by the game's own loader, so the tests judge slots and not the text
  // of the table.
  for (const LevelConfigEntity& s : LevelConfigController().LoadConfigList(p)) ids.push_back(s.GetTypeId());
  return ids;
}

// FNV-1a over every level's entries, target and speed: a fixed number, so a rule that came out
// differently on another machine or compiler (or in the browser) fails here.
uint64_t Fingerprint(int32_t from, int32_t to) {
  uint64_t h = 1469598103934665603ULL;
  const auto mix = [&h](const std::string& s) {
    // The unsigned char keeps a byte above 127 from being sign-extended on platforms where char is
    // signed. The product wraps modulo 2^64, which is well defined for this type.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  };
  for (int32_t level = from; level <= to; ++level) {
    const Entity_Level::Param p = LevelRule::Make(level, kKinds);
    // The comma keeps the borders between entries in the hash: "0:1", "10:2" and "0:11", "0:2"
    // would otherwise both read "0:110:2".
    for (const std::string& e : p.FruitTypesNew) mix(e + ",");
    // Speed goes in as whole eighths, so no float formatting enters the hash: 12.0 gives 96 and
    // 18.0 gives 144. A change too small to reach the next eighth does not show, as 12.1 also
    // gives 96.
    mix(std::to_string(p.LevelLength) + "/" + std::to_string(static_cast<int>(p.Speed * 8.0f)) + ";");
  }
  return h;
}

TEST(LevelRule, TheSameNumberGivesTheSameLevelTwice) {
  for (int32_t level = 13; level <= 1000; ++level) {
    const Entity_Level::Param a = LevelRule::Make(level, kKinds), b = LevelRule::Make(level, kKinds);
    ASSERT_EQ(a.FruitTypesNew, b.FruitTypesNew) << level;
    ASSERT_EQ(Slots(a), Slots(b)) << level;
    ASSERT_EQ(a.LevelLength, b.LevelLength) << level;
    ASSERT_EQ(a.Speed, b.Speed) << level;
  }
  // A rule that ignored the level number would pass the loop above; this catches it.
  EXPECT_NE(LevelRule::Make(13, kKinds).FruitTypesNew, LevelRule::Make(14, kKinds).FruitTypesNew);
  // A wanted change to the rule needs a new number here, and gives players other levels under the
  // same numbers.
  EXPECT_EQ(Fingerprint(13, 1000), 16168874452796029095ULL) << "the rule's levels changed";
}

TEST(LevelRule, EveryLevelLaysOutFromThirteenToTheLargestNumber) {
  EXPECT_TRUE(CheckMadeLevels(13, kKinds).errors.empty());
  const std::vector<int32_t> checked = MadeLevelsChecked(13);
  // The list of visited levels shows that the empty error list above came from a real sweep, which
  // reaches both ends of the range.
  EXPECT_EQ(checked.front(), 13);
  EXPECT_EQ(checked.back(), INT_MAX);
  EXPECT_GT(checked.size(), 1000u);
  for (int32_t level : {13, 60, 1000, 1 << 20, INT_MAX}) {
    const Entity_Level::Param p = LevelRule::Make(level, kKinds);
    const std::vector<int32_t> slots = Slots(p);
    EXPECT_GE(static_cast<long>(slots.size()), kMinLevelSlots) << level;
    EXPECT_LE(static_cast<int32_t>(slots.size()), LevelRule::kMaxSlots + 2) << level;
    EXPECT_EQ(p.Level, level);
    for (int32_t id : slots) EXPECT_TRUE(SlotTypeKnown(id, kKinds)) << level << ": " << id;
  }
  // A table with fewer kinds gets levels of those kinds only.
  for (int32_t id : Slots(LevelRule::Make(77, 2))) EXPECT_TRUE(id < 2) << id;
}

TEST(LevelRule, LengthGrowsToACapAndSpeedRampsToEighteenByLevelSixty) {
  EXPECT_EQ(LevelRule::SpeedOf(12), 12.0f);
  EXPECT_GT(LevelRule::SpeedOf(13), 12.0f);
  // The comparison is strict and its last step is 59 against 60, so the top speed may not be
  // reached early.
  for (int32_t level = 13; level < 60; ++level) EXPECT_LT(LevelRule::SpeedOf(level), LevelRule::SpeedOf(level + 1));
  EXPECT_EQ(LevelRule::SpeedOf(60), 18.0f);
  EXPECT_EQ(LevelRule::Make(60, kKinds).Speed, 18.0f);
  EXPECT_EQ(LevelRule::Make(1000, kKinds).Speed, 18.0f);
  // The largest level number shows that the cap also holds where arithmetic on the level could
  // overflow.
  EXPECT_EQ(LevelRule::Make(INT_MAX, kKinds).Speed, 18.0f);
  EXPECT_LT(Slots(LevelRule::Make(13, kKinds)).size(), Slots(LevelRule::Make(150, kKinds)).size());
  EXPECT_LE(static_cast<int32_t>(Slots(LevelRule::Make(INT_MAX, kKinds)).size()), LevelRule::kMaxSlots + 2);
}

TEST(LevelRule, KindsMixObstaclesComeInPatternsAndEveryFifthLevelIsABonus) {
  // These gather over all the levels below, so a pattern has to turn up only once, while the
  // counts inside the loop must hold for each level.
  bool iron = false, pair = false, loneBeforeBoard = false;
  std::set<int32_t> kindsSeen;
  for (int32_t level = 13; level <= 60; ++level) {
    const Entity_Level::Param p = LevelRule::Make(level, kKinds);
    const std::vector<int32_t> slots = Slots(p);
    std::set<int32_t> kinds;
    int obstacles = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i] >= 0) kinds.insert(slots[i]);
      obstacles += slots[i] < 0;
      iron = iron || slots[i] == -2;
      pair = pair || (i > 0 && slots[i] == -1 && slots[i - 1] == -1);
      // A lone fruit is one whose neighbour before it differs: 0, 3, -1 counts and 3, 3, -1 does
      // not. An obstacle in front also makes it lone, as in -1, 3, -1.
      loneBeforeBoard = loneBeforeBoard || (i > 1 && slots[i] == -1 && slots[i - 1] >= 0 && slots[i - 2] != slots[i - 1]);
    }
    kindsSeen.insert(kinds.begin(), kinds.end());
    EXPECT_GE(kinds.size(), 4u) << level;
    // 15 is the first bonus level; 10 divides by five but lies below the rule's range.
    EXPECT_EQ(LevelRule::IsBonus(level), level >= 15 && level % 5 == 0);
    if (LevelRule::IsBonus(level)) {
      EXPECT_EQ(obstacles, 0) << level;
    } else {
      EXPECT_GT(obstacles, 0) << level;
    }
    // The stored count must match the slots after expansion, where an entry "-1:2" stands for two
    // obstacles.
    EXPECT_EQ(p.ObstacleCount, obstacles) << level;
    // Every level can be filled: the target is below what its fruit give (2 points a piece, 5
    // pieces at the least).
    EXPECT_LE(p.LevelLength, (static_cast<int>(slots.size()) - obstacles) * 10) << level;
  }
  EXPECT_EQ(kindsSeen.size(), 5u);
  EXPECT_TRUE(iron);
  EXPECT_TRUE(pair);
  EXPECT_TRUE(loneBeforeBoard);
  EXPECT_FALSE(LevelRule::IsBonus(10));
}

}  // namespace
