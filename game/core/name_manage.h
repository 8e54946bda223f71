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

  static constexpr std::string_view CurLevel = "CurLevel";
  static constexpr std::string_view TotalScore = "TotalScore";
  static constexpr std::string_view BestScore = "BestScore";
};

}  // namespace game
