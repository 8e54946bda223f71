#pragma once
// The score keeper: a running total over every level of the run and the best value, loaded from
// the preferences at start-up (Init) and stored at every level end (Save).
#include <cstdint>

#include "game/core/singleton.h"
#include "game/level/level_score_center.h"

namespace game {

class LevelScoreController : public Singleton<LevelScoreController> {
 public:
  LevelScoreCenter center;
  int32_t totalScore = 0;
  int32_t bestScore = 0;

  void Init();
  void Save();  // the best value first, then the total
  // Sets the running total and raises the best value to it when it is at least as high.
  void SetCurScore(int32_t _totalScore);
  void SetBestScore(int32_t _bestScore) { bestScore = _bestScore; }
  int32_t GetTotalScore() const { return totalScore; }
  int32_t GetBestScore() const { return bestScore; }
};

}  // namespace game
