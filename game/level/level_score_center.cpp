/*
 * Reads and writes the total and the best score in the player preferences. Nothing is cached or
 * compared here, so keeping the best at or above the total is up to the caller.
 */
#include "game/level/level_score_center.h"

#include "engine/prefs/prefs.h"
#include "game/core/name_manage.h"

namespace game {

int32_t LevelScoreCenter::TotalScore() const {
  return engine::PlayerPrefs::GetInt(NameManage::TotalScore, 1);
}
void LevelScoreCenter::SetTotalScore(int32_t score) {
  engine::PlayerPrefs::SetInt(NameManage::TotalScore, score);
}
int32_t LevelScoreCenter::BestScore() const {
  return engine::PlayerPrefs::GetInt(NameManage::BestScore, 1);
}
void LevelScoreCenter::SetBestScore(int32_t score) {
  engine::PlayerPrefs::SetInt(NameManage::BestScore, score);
}

}  // namespace game
