#include "game/level/level_controller.h"

#include <limits>
#include <stdexcept>

#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "game/level/level_config_controller.h"
#include "game/level/level_score_controller.h"

namespace game {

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
  SetCurLevel(played == std::numeric_limits<int32_t>::max() ? played : played + 1);
  LevelScoreController::Instance().Save();
}

void LevelController::ResetGame() {
  layoutError_.clear();
  LayOut("restart", [this] {
    InitData();
    levelCenter.IsStartGame = true;
    levelModule.ResetInit();
  });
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
