#include "game/level/level_controller.h"

#include <limits>
#include <stdexcept>

#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "game/level/level_config_controller.h"
#include "game/level/level_score_controller.h"
#include "game/core/world_system.h"
#include "game/ui/ui_controller.h"

namespace game {
namespace {

int32_t SaturatingAdd2(int32_t v) {
  return v > std::numeric_limits<int32_t>::max() - 2 ? std::numeric_limits<int32_t>::max() : v + 2;
}

}  // namespace

template <class F>
void LevelController::LayOut(const char* what, F&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    // The first cause is the one worth reading; later failures of the same level follow from it.
    const std::string message = std::string("the level cannot be laid out (") + what + "): " + e.what();
    if (layoutError_.empty()) layoutError_ = message;
    engine::Log::Error(message);
    // Such a level never reaches its finish: a run that waits for level ends stops here.
    engine::Runtime::Current().RequestStopWithError(message);
  }
}

void LevelController::Init() {
  layoutError_.clear();
  LayOut("start-up", [this] {
    // The score keeper's totals live across runs: loaded here, stored at every level end.
    LevelScoreController::Instance().Init();
    levelCenter.Init();
    levelCenter.IsStartGame = false;
    InitData();
    levelModule.Init();
  });
  ShowLevelNumber();
}

void LevelController::InitData() {
  list.clear();
  list = LevelConfigController::Instance().LoadConfigList(CurLevelRow());
}

void LevelController::GameStart() {
  levelCenter.IsStartGame = true;
  levelModule.GameStart();
}

void LevelController::PassLevel() {
  levelCenter.IsStartGame = false;
  // One higher than the level just played (a stored 0 or less played as level 1); the number
  // stops at the largest integer instead of wrapping to a negative one.
  const int32_t played = LevelDataCenter::PlayedLevel(CurLevel());
  int32_t target = 0;
  try {
    target = GetLvTarget();
  } catch (const std::exception& e) {  // tables that broke meanwhile: judged against no target
    engine::Log::Error(std::string("the level's target cannot be read: ") + e.what());
  }
  // Judged before the number moves on: the bests belong to the level just played.
  lastJudgement = LevelJudge::Judge(played, levelModule.CurScore, target, levelModule.Available);
  combo.Break();
  SetCurLevel(played == std::numeric_limits<int32_t>::max() ? played : played + 1);
  LevelScoreController& keeper = LevelScoreController::Instance();
  keeper.Save();

  const LevelJudgement& j = lastJudgement;
  LevelResultInfo info;
  info.level = j.level;
  info.score = j.score;
  info.target = j.target;
  info.available = j.available;
  info.stars = j.stars;
  info.best = j.best;
  info.total = keeper.GetTotalScore();
  info.newBest = j.newBest;
  UIController::Instance().ShowLevelResult(info);
}

void LevelController::SetScore() {
  levelModule.Available = SaturatingAdd2(levelModule.Available);
  combo.Hit();
  levelModule.AddScore();
}

void LevelController::PiecePassed() {
  const WorldSystem* world = WorldSystem::Instance();
  if (!world || !world->IsStart) return;
  levelModule.Available = SaturatingAdd2(levelModule.Available);
  combo.Break();
}

void LevelController::ShowLevelNumber() {
  UIController::Instance().SetUILevel(LevelDataCenter::PlayedLevel(CurLevel()));
}

void LevelController::ResetGame() {
  layoutError_.clear();
  LayOut("restart", [this] {
    InitData();
    levelCenter.IsStartGame = true;
    levelModule.ResetInit();
  });
  combo.Break();
  ShowLevelNumber();
}

void LevelController::RecycleFood(int32_t _id) {
  LayOut("refill", [this, _id] {
    levelModule.RecycleIndex = _id;
    levelModule.Recyclefruits(_id);
    levelModule.Recycleobstacle(_id);
  });
}

int32_t LevelController::GetLvTarget() const {
  return CurLevelRow().LevelLength;
}

const Entity_Level::Param& LevelController::CurLevelRow() const {
  return levelCenter.LevelOf(CurLevel());
}

}  // namespace game
