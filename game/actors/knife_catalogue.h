#pragma once
// The knives a player can earn: six models "1".."6" ("Prefab/Player/Knife_Model_" + model),
// each unlocked once the score keeper's running total reaches its price. The choice is kept in
// the preferences under "Knife" (the model's number, default 1).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace game {

struct KnifeInfo {
  std::string_view model;  // the model name: "1" .. "6"
  std::string_view title;  // what the picker calls it
  int32_t price;           // running total that unlocks it
};

class KnifeCatalogue {
 public:
  static constexpr std::string_view KnifeKey = "Knife";

  static std::span<const KnifeInfo> All();
  // The entry of a model name, or null.
  static const KnifeInfo* Find(std::string_view model);
  // The score keeper's running total, as loaded at start-up and raised by every hit since.
  static int32_t RunningTotal();
  static bool Unlocked(const KnifeInfo& knife) { return RunningTotal() >= knife.price; }
  // The stored choice when it names a knife that is unlocked; otherwise "1" (a stored value that
  // names no knife is left as it is, with a warning).
  static std::string_view Chosen();
  static void Choose(const KnifeInfo& knife);  // stored at once
};

}  // namespace game
