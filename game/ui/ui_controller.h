#pragma once
// The facade through which the world driver and the level's scoring change what is on screen.
// The pages answer only through events on the bus.
#include <cstdint>

#include "game/core/singleton.h"

namespace game {

class UIController final : public Singleton<UIController> {
 public:
  void ShowMainUI();
  void Init() { ShowMainUI(); }
  // Main page out, battle page in, bar and score reset to 0.
  void GameStart();
  void CloseBattleUI();
  // Battle (and main) page out, result page in, then "ResultInit" (true, 1000, 1000). The main
  // page is closed too: after a restart the track moves before the first touch, and a level
  // that ends then must not leave the main page up, whose touch would start a level that could
  // never end.
  void EndGame();
  // Main page in, result page out.
  void ReStartGame();
  void SetUIScore(int32_t _score);  // publishes "BattleScore"
  void SetUIBar(float _bar);        // publishes "BattleBar"
};

}  // namespace game
