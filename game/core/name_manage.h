#pragma once
// Names of the bus events and of the integer preference keys.
#include <string_view>

namespace game {

struct NameManage {
  static constexpr std::string_view GameStart = "GameStart";
  static constexpr std::string_view ReStartGame = "ReStartGame";
  static constexpr std::string_view BattleScore = "BattleScore";  // int32: the level score
  static constexpr std::string_view BattleBar = "BattleBar";      // float: progress 0..1
  static constexpr std::string_view EndGame = "EndGame";
  static constexpr std::string_view ResultInit = "ResultInit";  // bool passed, int32 total, int32 best
  // Beyond the score and the bar: what the pages show of a level being played and just judged.
  static constexpr std::string_view LevelNumber = "LevelNumber";  // int32
  static constexpr std::string_view BattleCombo = "BattleCombo";  // int32: hits in a row
  static constexpr std::string_view BattlePop = "BattlePop";      // float x, y, z: a hit's world position
  // float seconds the knife stays stopped, float strength of the blow
  static constexpr std::string_view BattleObstacle = "BattleObstacle";
  // int32 level, score, target, available, stars, best, total; bool new best
  static constexpr std::string_view LevelResult = "LevelResult";

  static constexpr std::string_view CurLevel = "CurLevel";
  static constexpr std::string_view TotalScore = "TotalScore";
  static constexpr std::string_view BestScore = "BestScore";
};

}  // namespace game
