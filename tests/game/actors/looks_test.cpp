// What the game adds to the picture: juice that stays on the belt and rides with it, and the
// track's golden look.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/mesh_renderer.h"
#include "engine/render/stain_field.h"
#include "engine/scene/scene_object.h"
#include "engine/render/particle_system.h"
#include "game/actors/confetti.h"
#include "game/actors/finish_enemy.h"
#include "game/actors/juice_stains.h"
#include "game/actors/track_look.h"
#include "game/core/name_manage.h"
#include "game/level/level_controller.h"
#include "game/level/level_module.h"
#include "tests/game/level/game_fixture.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::Uniform;

namespace {

struct Looks : GameFixture {
  Looks() : GameFixture({Uniform(0, 20)}) { StartGame(); }
  // Looked up by tag on each call and null when there is no pool. AnyLive uses the result
  // unchecked, so a test asserts field() first.
  engine::StainField* field() {
    engine::SceneObject* pool = rt().FindWithTag("ParticlePool");
    return pool ? pool->GetComponent<engine::StainField>() : nullptr;
  }
  // Points at the stain inside the field's own list, not at a copy, so a caller can hold it over
  // several frames and read the position as it moves. It is null when no stain is live.
  const engine::Stain* AnyLive() {
    for (const engine::Stain& s : field()->stains())
      if (s.live) return &s;
    return nullptr;
  }
};

TEST(JuiceStains, ACutPieceLeavesDropsOnTheBeltThatRideWithItOnlyWhileTheLevelRuns) {
  Looks g;
  JuiceStains* stains = JuiceStains::Find();
  ASSERT_TRUE(stains);
  ASSERT_TRUE(g.field());
  const glm::vec4 red{0.9f, 0.1f, 0.1f, 1.0f};
  stains->Splash({5.0f, 0.7f, 0.0f}, red, 12.0f);  // beside the belt: drops stay on it
  EXPECT_EQ(g.field()->liveCount(), size_t(stains->drops));
  for (const engine::Stain& s : g.field()->stains()) {
    if (!s.live) continue;
    EXPECT_FLOAT_EQ(s.position.y, stains->beltHeight);
    EXPECT_LE(std::abs(s.position.x), stains->halfWidth);
    EXPECT_GT(s.color.r, s.color.g) << "in the juice's colour";
  }
  const engine::Stain* s = g.AnyLive();
  ASSERT_TRUE(s);
  // The flag is set directly, without publishing GameStart, so the same stain can be watched first
  // standing and then riding.
  LevelController::Instance().levelCenter.IsStartGame = false;  // between levels: the belt stands
  const float z0 = s->position.z;
  g.Frames(30);
  EXPECT_FLOAT_EQ(s->position.z, z0);
  LevelController::Instance().levelCenter.IsStartGame = true;
  g.Frames(30);
  // 30 frames are run but the ride is reckoned as 29 of them: 12 * 29 / 60 = 5.8 units towards
  // negative z. The tolerance of 0.25 leaves room for one frame's move of 0.2 either way.
  EXPECT_NEAR(s->position.z, z0 - 12.0f * 29.0f / 60.0f, 0.25f) << "as fast as the fruit";
  // Five more seconds at 60 fps. The stain pointer is not read again after this, since its drop is
  // expected to be gone.
  g.Frames(60 * 5);
  EXPECT_EQ(g.field()->liveCount(), 0u) << "faded away within a few seconds";
}

TEST(TrackLook, TheTrackTurnsGoldAndBackToExactlyItsOwnMaterials) {
  Looks g;
  engine::SceneObject* track = g.rt().FindObject("Track");
  ASSERT_TRUE(track);
  auto* renderer = track->GetComponent<engine::MeshRenderer>();
  // Taken as a copy. A reference would change along with the renderer and make the comparisons
  // below compare the list with itself.
  const auto everyday = renderer->materials;
  ASSERT_TRUE(TrackLook::SetGolden(true));
  ASSERT_FALSE(renderer->materials.empty());
  EXPECT_EQ(renderer->materials.front()->path, "materials/gold");
  EXPECT_TRUE(track->GetComponent<TrackLook>()->golden());
  ASSERT_TRUE(TrackLook::SetGolden(false));
  EXPECT_EQ(renderer->materials, everyday);
  // Has to come last, because it empties the component's own golden list and no later switch to
  // gold could succeed. The refused switch must return false and leave the everyday materials in
  // place.
  track->GetComponent<TrackLook>()->goldenMaterials.clear();
  EXPECT_FALSE(TrackLook::SetGolden(true)) << "nothing golden to show: it stays as it is";
  EXPECT_EQ(renderer->materials, everyday);
}

// The gate's burst celebrates the level that ended: it flies while the result page shows, and a
// restart or the next level starts without it.
TEST(Confetti, TheGatesBurstEndsWithItsLevel) {
  GameFixture g({Uniform(0, 20)});
  g.StartGame();
  g.Publish(NameManage::GameStart);
  // No pointer is held, so the resting blade alone reaches the gate and ends the level, within
  // 4000 frames.
  ASSERT_TRUE(g.RunUntilEvent("publish", "EndGame", 4000));
  FinishEnemy* finish = g.track().finishEnemy.Get();
  ASSERT_TRUE(finish);
  Confetti* confetti = finish->gameObject().GetComponentInChildren<Confetti>(true);
  ASSERT_TRUE(confetti);
  std::vector<engine::ParticleSystem*> systems;
  confetti->gameObject().GetComponentsInChildren<engine::ParticleSystem>(systems, true);
  ASSERT_FALSE(systems.empty());
  // Adds up the particles over all systems found under the confetti object, counted afresh on each
  // call.
  auto inTheAir = [&] {
    size_t n = 0;
    for (const engine::ParticleSystem* ps : systems) n += ps->particleCount();
    return n;
  };
  g.Frames(30);
  // Without this check the zero after the restart would prove nothing, as a burst that never flew
  // would pass too.
  EXPECT_GT(inTheAir(), 0u) << "still falling half a second after the gate";
  g.Publish(NameManage::ReStartGame);
  g.Frames(1);
  EXPECT_EQ(inTheAir(), 0u) << "the next level starts without the last one's confetti";
  // An empty count could also be a gap between two emissions, so each system must have stopped
  // emitting as well.
  for (const engine::ParticleSystem* ps : systems) EXPECT_FALSE(ps->isEmitting());
}

}  // namespace
