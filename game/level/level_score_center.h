#pragma once
// The two score preferences. Both read as 1 when nothing is stored yet.
#include <cstdint>

namespace game {

class LevelScoreCenter {
 public:
  int32_t TotalScore() const;
  void SetTotalScore(int32_t score);
  int32_t BestScore() const;
  void SetBestScore(int32_t score);
};

}  // namespace game
