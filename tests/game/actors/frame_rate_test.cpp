// Slow frames: the track and the chop move inside the physics steps, so a piece that a frame
// carries past the blade in one go is still met by it, also beyond the 0.25 s cap on a frame.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "engine/log/log.h"
#include "engine/physics/box_collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/player.h"
#include "game/core/name_manage.h"
#include "game/level/level_controller.h"
#include "tests/game/level/game_fixture.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::LevelRow;

namespace {

// How deep along the track a box reaches, in world units.
float Depth(const engine::SceneObject& o) {
  const auto* box = o.GetComponent<engine::BoxCollider>();
  return box ? box->size.z * o.transform().lossyScale().z : 0.0f;
}

class SlowFrames : public ::testing::TestWithParam<int> {};

TEST_P(SlowFrames, EveryPieceIsCutThoughAFrameCarriesItPastTheBladeInOneGo) {
  const int fps = GetParam();
  // Frames begin at different points of the physics steps' 50 Hz: each phase sees other poses.
  for (int phase = 0; phase < 3; ++phase) {
    // The fastest track a level has: at 8 fps a frame carries it 2.25 units, more than the
    // blade's box and the deepest piece reach together.
    constexpr double kSpeed = 18;
    GameFixture g({LevelRow{1, 10, {"0:1", "1:1", "2:1", "3:1", "4:1", "-1:1", "0:14"}, kSpeed}});
    g.fps = fps;
    engine::LogCapture log;
    g.StartGame();
    g.Frames(phase);

    // Every piece (slots 0 to 4, one of each fruit kind), and how far a frame carries it.
    std::set<std::pair<int, EnemyCollision*>> pieces;
    float deepest = 0.0f;
    for (const auto& [slot, fruit] : g.track().FruitsOnTrack()) {
      if (slot > 4) continue;
      for (const auto& piece : fruit.Get()->GetComponent<Enemy>()->child) {
        pieces.insert({slot, piece.Get()});
        deepest = std::max(deepest, Depth(piece.Get()->gameObject()));
      }
    }
    ASSERT_EQ(pieces.size() > 5, true);
    const float perFrame = static_cast<float>(kSpeed) * std::min(1.0f / static_cast<float>(fps), 0.25f);
    ASSERT_GT(perFrame, Depth(g.knife()->gameObject()) + deepest)
        << "a frame moves the track further than the blade and a piece reach together";

    g.Publish(NameManage::GameStart);
    g.HoldPointer();
    std::set<std::pair<int, EnemyCollision*>> cut;
    ASSERT_TRUE(g.RunUntil(
        [&] {
          for (const auto& p : pieces)
            if (p.second->IsDead) cut.insert(p);
          return g.knife()->Stopped();  // the board after the five fruit
        },
        600))
        << fps << " fps, phase " << phase;
    EXPECT_EQ(cut, pieces) << fps << " fps, phase " << phase << ": " << cut.size() << " of " << pieces.size();
    EXPECT_TRUE(log.Contains("切到木板啦")) << fps << " fps, phase " << phase << ": the board was passed through";
    EXPECT_EQ(g.Count("score"), static_cast<int>(pieces.size())) << fps << " fps, phase " << phase;
  }
}

// Every piece, at these rates: the steps then sample the chop and the track finely. (At 60 fps a
// frame without a step leaves the next one a double move, and a pepper's thin end piece can be
// missed in one phase of three; the rate tables of the game binary hold those rates to 60 fps's
// figures.) 2 fps frames last twice the cap, so each carries the track 4.5 units.
INSTANTIATE_TEST_SUITE_P(Rates, SlowFrames, ::testing::Values(8, 4, 2),
                         [](const ::testing::TestParamInfo<int>& rate) {
                           return std::to_string(rate.param) + "fps";
                         });

}  // namespace
