/*
 * Keeps the fixed, price-ordered knife table and works out which knife is in force. The preference
 * holds a position in the table counted from 1, so reordering entries changes what a stored choice
 * means. Reading the choice compares the price with the running total again.
 */
#include "game/actors/knife_catalogue.h"

#include <array>

#include "engine/log/log.h"
#include "engine/prefs/prefs.h"
#include "game/level/level_score_controller.h"

namespace game {
namespace {

// About levels 2, 6, 12, 20 and 35 at 200-500 points a level.
constexpr std::array<KnifeInfo, 6> kKnives = {{
    {"1", "CLEAVER", 0},
    {"2", "CHEF'S KNIFE", 500},
    {"3", "SANTOKU", 1500},
    {"4", "KATANA", 4000},
    {"5", "HATCHET", 8000},
    {"6", "GOLDEN CLEAVER", 15000},
}};

}  // namespace

std::span<const KnifeInfo> KnifeCatalogue::All() {
  return kKnives;
}

const KnifeInfo* KnifeCatalogue::Find(std::string_view model) {
  for (const KnifeInfo& k : kKnives)
    if (k.model == model) return &k;
  return nullptr;
}

int32_t KnifeCatalogue::RunningTotal() {
  return LevelScoreController::Instance().GetTotalScore();
}

std::string_view KnifeCatalogue::Chosen() {
  const int32_t stored = engine::PlayerPrefs::GetInt(KnifeKey, 1);
  if (stored < 1 || stored > int32_t(kKnives.size())) {
    engine::Log::Warning("the stored knife " + std::to_string(stored) + " (preference \"Knife\") is not one of 1.." +
                         std::to_string(kKnives.size()) + "; knife 1 is used");
    return kKnives[0].model;
  }
  const KnifeInfo& knife = kKnives[size_t(stored - 1)];
  // A locked choice gives knife 1 but stays stored, so it counts again once the total reaches its
  // price.
  return Unlocked(knife) ? knife.model : kKnives[0].model;
}

void KnifeCatalogue::Choose(const KnifeInfo& knife) {
  // The index is a pointer distance, so the argument must be an element of kKnives, not a copy.
  // KATANA is at index 3 and is stored as 4.
  engine::PlayerPrefs::SetInt(KnifeKey, int32_t(&knife - kKnives.data()) + 1);
}

}  // namespace game
