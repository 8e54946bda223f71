#pragma once
// Scoring hits in a row. An obstacle hit or a piece that passes the knife uncut breaks the row.
// Every change is traced ("combo", n; 0 when a row breaks) and sent to the battle page
// ("BattleCombo"). The best row of the run goes into the report.
#include <cstdint>

namespace game {

class LevelCombo {
 public:
  void Hit();
  void Break();
  int32_t Count() const { return count_; }
  int32_t Best() const { return best_; }

 private:
  int32_t count_ = 0;
  int32_t best_ = 0;  // over the whole run
};

}  // namespace game
