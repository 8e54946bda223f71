#pragma once
// The resource paths of the game's templates and tables, and the page paths of its pages.
#include <string_view>

#include "game/core/singleton.h"

namespace game {

class LoadPathManager : public Singleton<LoadPathManager> {
 public:
  static constexpr std::string_view FoodObj = "Prefab/Food_";  // + 0: the obstacle template (the board)
  static constexpr std::string_view IronObj = "Prefab/Food_Iron";  // the iron plate, slot type -2
  static constexpr std::string_view Player = "Prefab/Player/Player";
  static constexpr std::string_view Knife = "Prefab/Player/Knife_Model_";  // + model name, "1" .. "6"
  static constexpr std::string_view FinishEnemy = "Prefab/FinishEnemy";
  static constexpr std::string_view KnifParticle = "Particles/Particale";
  static constexpr std::string_view UIMainView = "UIMainView";
  static constexpr std::string_view UIBattleView = "UIBattleView";
  static constexpr std::string_view UIClearingView = "UIClearingView";
  static constexpr std::string_view Entity_Level = "ConfigAsset/LevelValue";
  static constexpr std::string_view Entity_FruitValue = "ConfigAsset/FruitValue";
};

}  // namespace game
