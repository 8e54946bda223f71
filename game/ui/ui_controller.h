#pragma once
// The facade through which the world driver and the level's scoring change what is on screen.
// The pages answer only through events on the bus.
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "game/core/singleton.h"

namespace game {

// What "LevelResult" carries, in this order, and what the result page shows.
struct LevelResultInfo {
  int32_t level = 1;
  int32_t score = 0;
  int32_t target = 0;
  int32_t available = 0;
  int32_t stars = 0;
  int32_t best = 0;   // this level's best, this play included
  int32_t total = 0;  // the running total, as stored
  bool newBest = false;
  uint64_t frame = 0;  // when it was published (not part of the event)
};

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

  // What the pages show beyond the score and the bar. Each goes out as its own event; the pages
  // built after it read the last value kept here.
  void SetUILevel(int32_t level);  // "LevelNumber" (int32)
  void SetUICombo(int32_t n);      // "BattleCombo" (int32: hits in a row, 0 when the row broke)
  // "BattlePop" (float x, y, z): a scoring hit at that world position.
  void ShowScorePop(glm::vec3 world);
  // "BattleObstacle" (float seconds the knife stays stopped, float strength of the blow).
  void ShowObstacleHit(float seconds, float strength);
  // "LevelResult" (level, score, target, available, stars, best, total: int32; new best: bool).
  void ShowLevelResult(const LevelResultInfo& result);

  int32_t level() const { return level_; }
  const std::optional<LevelResultInfo>& lastResult() const { return lastResult_; }

 private:
  int32_t level_ = 1;
  std::optional<LevelResultInfo> lastResult_;
};

}  // namespace game
