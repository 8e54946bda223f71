#pragma once
// The facade of the level: the world driver starts, ends and restarts levels through it; track
// objects ask it whether the level runs and tell it when they have passed the knife.
#include <cstdint>
#include <deque>
#include <string>

#include "game/core/singleton.h"
#include "game/level/entity_fruit_value.h"
#include "game/level/level_config_entity.h"
#include "game/level/level_combo.h"
#include "game/level/level_data_center.h"
#include "game/level/level_judge.h"
#include "game/level/level_module.h"

namespace game {

class LevelController : public Singleton<LevelController> {
 public:
  LevelController() = default;

  LevelDataCenter levelCenter;  // the tables and the level's started flag
  LevelModule levelModule;      // the track generator
  // Slots of the current level not yet on the track, front first; rebuilt at every (re)start.
  std::deque<LevelConfigEntity> list;
  LevelCombo combo;                 // scoring hits in a row, and the best row of the run
  LevelJudgement lastJudgement;     // of the last level end

  // Init, ResetGame and RecycleFood never throw: a level that cannot be laid out (a slot with no
  // template, a template without its track record, too few slots, broken tables) is logged at
  // error level, remembered in LayoutError and handed to the runtime as a reason to stop
  // (RequestStopWithError), since it is a level that can never end.
  void Init();       // start-up: totals, tables, flag cleared, slots, first lay-out
  void InitData();   // rebuilds `list` for the current level
  void GameStart();  // the level's flag set; RecycleIndex 0
  // The flag cleared; the level judged (its bests stored), the next level number stored, the
  // totals stored, then "LevelResult" for the result page.
  void PassLevel();
  void ResetGame();  // slots rebuilt, the flag set, the track laid out again
  // A scoring hit: the piece was offered (it reached the knife), the row grows, the level score
  // rises by 2.
  void SetScore();
  // A piece has passed the knife uncut. While the knife may chop it was offered and missed (the
  // row breaks); while the main page shows it does not count at all.
  void PiecePassed();
  // An obstacle hit: the row breaks.
  void ObstacleHit() { combo.Break(); }
  // The level number on the pages ("LevelNumber"): the level being played or about to be.
  void ShowLevelNumber();
  void RecycleFood(int32_t _id);
  bool GetIsStart() const { return levelCenter.IsStartGame; }
  int32_t GetLvTarget() const;  // LevelLength of the level being played
  std::deque<LevelConfigEntity>& GetConfigEnties() { return list; }

  // The stored level number (reads the preference every time) and its writer.
  int32_t CurLevel() const { return levelCenter.CurLevel(); }
  void SetCurLevel(int32_t level) { levelCenter.SetCurLevel(level); }
  // The row the current level plays: the table's, or past its last row the rule's (LevelRule).
  const Entity_Level::Param& CurLevelRow() const;
  const Entity_FruitValue::Param& FruitParam(int32_t _id) const { return levelCenter.FruitParam(_id - 1); }

  // Why the level cannot be laid out; empty while it can. Cleared when a level is laid out anew.
  const std::string& LayoutError() const { return layoutError_; }

 private:
  template <class F>
  void LayOut(const char* what, F&& step);

  std::string layoutError_;
};

}  // namespace game
