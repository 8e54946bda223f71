// How a level is judged: the stars against what the level offered, the bests kept per level; and
// what an obstacle hit does to the camera, the board and the knife.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/prefs/prefs.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "game/actors/camera_shake.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_obstacle.h"
#include "game/actors/player.h"
#include "game/core/name_manage.h"
#include "game/level/level_controller.h"
#include "game/level/level_judge.h"
#include "tests/game/level/game_fixture.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::LevelRow;
using game_testing::Uniform;

namespace {

struct StarCase {
  int score, target, available, stars;
};

class Stars : public testing::TestWithParam<StarCase> {};

TEST_P(Stars, AreTheHighestTierTheScoreReaches) {
  const StarCase c = GetParam();
  EXPECT_EQ(LevelJudge::Stars(c.score, c.target, c.available), c.stars)
      << c.score << " of " << c.available << ", target " << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Stars,
    testing::Values(StarCase{0, 100, 200, 0},    // no chop
                    StarCase{0, 0, 0, 0},        // no chop, even with nothing to reach
                    StarCase{98, 100, 200, 0},   // short of the target
                    StarCase{100, 100, 200, 1},  // the target exactly
                    StarCase{158, 100, 200, 1},  // just under 80%
                    StarCase{160, 100, 200, 2},  // 80% exactly
                    StarCase{198, 100, 200, 2},  // one piece missed
                    StarCase{200, 100, 200, 3},  // every piece
                    StarCase{90, 200, 110, 2},   // an unreachable target: the tiers above still count
                    StarCase{110, 200, 110, 3}, StarCase{2, 0, 0, 1},  // nothing offered: the target alone
                    StarCase{2147483646, 0, 2147483646, 3}));          // no overflow at the top

struct Judged : GameFixture {
  explicit Judged(const std::vector<LevelRow>& rows = {Uniform(1, 20, 10)}, bool start = true)
      : GameFixture(rows) {
    if (start) StartGame();
  }
  nlohmann::json LastJudged() const {
    const auto judged = Events("judged");
    return judged.empty() ? nlohmann::json() : judged.back();
  }
  int PiecesPerFruit() {
    for (const auto& [slot, handle] : track().FruitsOnTrack())
      if (const engine::SceneObject* fruit = handle.Get())
        if (const Enemy* e = fruit->GetComponent<Enemy>()) return static_cast<int>(e->child.size());
    return 0;
  }
};

TEST(LevelJudgement, AnIdleLevelOffersEveryPieceAndEarnsNoStar) {
  Judged g;
  const int pieces = g.PiecesPerFruit();
  ASSERT_GT(pieces, 0);
  g.Publish(NameManage::GameStart);
  ASSERT_TRUE(g.RunUntilEvent("judged"));
  const nlohmann::json j = g.LastJudged();
  EXPECT_EQ(j["level"], 1);
  EXPECT_EQ(j["score"], 0);
  EXPECT_EQ(j["target"], 10);
  EXPECT_EQ(j["available"], 2 * 20 * pieces) << "every piece of every fruit reached the knife";
  EXPECT_EQ(j["stars"], 0);
  const auto results = g.Events("publish", "LevelResult");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["args"],
            nlohmann::json::parse("[1, 0, 10, " + std::to_string(2 * 20 * pieces) + ", 0, 0, 1, false]"))
      << "a new player's total is the stored default, 1";
  EXPECT_EQ(g.Pref("CurLevel", 0), 2) << "a level without a chop still passes";

  // After the restart the track moves under the main page: what passes then is offered to nobody.
  g.Publish(NameManage::ReStartGame);
  g.Frames(400);
  EXPECT_EQ(g.track().Available, 0);
}

TEST(LevelJudgement, ABestIsKeptPerLevelAcrossRunsAndNeverGoesDown) {
  Judged first;
  for (int i = 0; i < 6; ++i) LevelController::Instance().SetScore();
  first.Publish(NameManage::EndGame);
  EXPECT_EQ(first.Pref("LevelBest_1", -1), 12);
  EXPECT_EQ(first.Pref("LevelStars_1", -1), 3) << "12 of 12 offered";
  EXPECT_EQ(first.Events("publish", "LevelResult").back()["args"][7], true) << "a new best";

  // Another run on the same data plays level 1 again, worse.
  Judged second({Uniform(1, 20, 10)}, false);
  second.data = first.data;
  second.StartGame();
  engine::PlayerPrefs::SetInt(NameManage::CurLevel, 1);
  LevelController::Instance().SetScore();
  second.Publish(NameManage::EndGame);
  EXPECT_EQ(second.Pref("LevelBest_1", -1), 12) << "never lowered";
  EXPECT_EQ(second.Pref("LevelStars_1", -1), 3) << "never lowered";
  const nlohmann::json args = second.Events("publish", "LevelResult").back()["args"];
  EXPECT_EQ(args[0], 1);
  EXPECT_EQ(args[1], 2);
  EXPECT_EQ(args[5], 12) << "the level's best, shown with the play";
  EXPECT_EQ(args[7], false);
  EXPECT_EQ(args[6], 1 + 12 + 2) << "the running total goes on from what was stored";

  // A stored best that is broken (negative) reads as none and is mended upward (no restart came
  // between: the level score went on to 4).
  engine::PlayerPrefs::SetInt("LevelBest_2", -50);
  LevelController::Instance().SetScore();
  second.Publish(NameManage::EndGame);
  EXPECT_EQ(second.Pref("LevelBest_2", 0), 4);
}

TEST(ObstacleHit, ShakesTheCameraAndKnocksOnlyTheBoardsVisual) {
  Judged g({LevelRow{1, 10, {"1:2", "-1:1", "1:18"}}});
  const glm::vec3 cameraRest = engine::Camera::main()->transform().localPosition;
  g.Publish(NameManage::GameStart);
  g.HoldPointer();
  EnemyObstacle* board = nullptr;
  ASSERT_TRUE(g.RunUntil([&] {
    for (const auto& [slot, handle] : g.track().ObstaclesOnTrack())
      if (engine::SceneObject* o = handle.Get())
        if (auto* e = o->GetComponent<EnemyObstacle>(); e && e->Knocking()) board = e;
    return board != nullptr;
  }));
  const auto shakes = g.Events("shake");
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_EQ(shakes[0].dump().find("\"strength\":1.0") != std::string::npos, true) << shakes[0].dump();
  EXPECT_TRUE(g.knife()->Tinted()) << "the stopped knife shows it";
  g.Frames(3);
  const engine::SceneObject* visual = board->Knocked.Get();
  ASSERT_TRUE(visual);
  EXPECT_NE(visual->transform().localRotation, glm::quat(1, 0, 0, 0)) << "the board tips";
  EXPECT_EQ(board->transform().localPosition.x, 0.0f) << "the record itself stays on its line";
  EXPECT_EQ(board->transform().localPosition.y, 0.0f);
  g.Frames(60);
  EXPECT_FALSE(board->Knocking());
  EXPECT_EQ(visual->transform().localRotation, glm::quat(1, 0, 0, 0)) << "back at rest";
  g.ReleasePointer();
  g.Frames(90);
  EXPECT_FALSE(g.knife()->Tinted()) << "the stop is over";
  const engine::Camera* camera = engine::Camera::main();
  ASSERT_TRUE(camera);
  const CameraShake* shake = camera->GetComponent<CameraShake>();
  ASSERT_TRUE(shake);
  EXPECT_FALSE(shake->Shaking());
  EXPECT_EQ(camera->transform().localPosition, cameraRest) << "the camera is back where it stood";

  // The blow moved nothing of the track: slots go on and off the track in their order.
  ASSERT_TRUE(g.RunUntilEvent("judged"));
  std::vector<int> placed, recycled;
  for (const auto& e : g.Events("place")) placed.push_back(e["slot"]);
  for (const auto& e : g.Events("recycle")) recycled.push_back(e["slot"]);
  ASSERT_GE(placed.size(), 22u) << "21 slots and the finish";
  ASSERT_GT(recycled.size(), 3u) << "the board among them";
  for (size_t i = 0; i < 22; ++i) EXPECT_EQ(placed[i], int(i));
  for (size_t i = 0; i < recycled.size(); ++i)
    EXPECT_EQ(recycled[i], int(i)) << "the board (slot 2) in its turn";
}

}  // namespace
