/*
 * Holds both scores in memory between Init and Save. SetCurScore changes only the fields, so a
 * score reaches the preferences only through Save.
 */
#include "game/level/level_score_controller.h"

namespace game {

void LevelScoreController::Init() {
  totalScore = center.TotalScore();
  bestScore = center.BestScore();
}

void LevelScoreController::Save() {
  center.SetBestScore(bestScore);
  center.SetTotalScore(totalScore);
}

void LevelScoreController::SetCurScore(int32_t _totalScore) {
  totalScore = _totalScore;
  if (_totalScore >= bestScore) bestScore = _totalScore;
}

}  // namespace game
