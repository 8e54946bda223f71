// The juice pool: effects are made on demand, coloured, played at the anchor and handed back
// 1.5 s of game time later.
#include <gtest/gtest.h>

#include "engine/render/particle_system.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"
#include "game/actors/particle_base.h"
#include "game/actors/particle_controller.h"
#include "game/core/name_manage.h"
#include "tests/game/level/game_fixture.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::Uniform;

namespace {

struct Juice : GameFixture {
  Juice() : GameFixture({Uniform(0, 20)}) {
    StartGame();
  }
  ParticleController& pool() { return ParticleController::Instance(); }
  // Frames for `seconds` of game time at 60 fps.
  void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }
};

const glm::vec4 kRed{0.9f, 0.1f, 0.1f, 1.0f};
// The alpha of one half lets the trail checks tell an opaque trail from one that merely copied the
// colour's alpha.
const glm::vec4 kGreen{0.2f, 0.8f, 0.2f, 0.5f};

TEST(ParticleController, AnEffectIsMadeOnlyWhenNoneIsFreeAndComesBackAfterOneAndAHalfSeconds) {
  Juice g;
  g.pool().GetParticle(kRed);
  ASSERT_EQ(g.pool().EffectCount(), 1u);
  ParticleBase* first = g.pool().Effect(0);
  EXPECT_TRUE(first->IsUse);
  EXPECT_TRUE(first->gameObject().activeInHierarchy());
  g.Seconds(1.0);
  g.pool().GetParticle(kGreen);  // the first is still playing
  ASSERT_EQ(g.pool().EffectCount(), 2u);
  ParticleBase* second = g.pool().Effect(1);
  // 33 more frames bring the first effect to 93 frames, or 1.55 s, just past its 1.5 s, while the
  // second is only 0.55 s old.
  g.Seconds(0.55);
  EXPECT_FALSE(first->IsUse);  // 1.55 s after it was handed out
  EXPECT_FALSE(first->gameObject().activeSelf());
  EXPECT_TRUE(second->IsUse);
  g.Seconds(1.0);
  EXPECT_FALSE(second->IsUse);
  // Both effects are free by now, so this request must reuse one and leave the count at two.
  g.pool().GetParticle(kGreen);
  EXPECT_EQ(g.pool().EffectCount(), 2u);
  EXPECT_TRUE(first->IsUse);  // the first free one, in creation order
}

TEST(ParticleController, EveryEffectPlaysAtTheAnchorsOrigin) {
  Juice g;
  engine::SceneObject* anchor = g.rt().FindWithTag("ParticlePool");
  g.pool().GetParticle(kRed);
  // No frame runs between the two requests, so the first effect is still in use and a second one
  // has to be made.
  g.pool().GetParticle(kRed);
  for (int k = 0; k < 2; ++k) {
    ParticleBase* effect = g.pool().Effect(k);
    EXPECT_EQ(effect->transform().parent(), &anchor->transform());
    EXPECT_EQ(effect->transform().localPosition, glm::vec3(0.0f));
  }
  // Particles are counted only after a frame has run, which gives the system time to emit.
  g.Frames(1);
  const auto* system = g.pool().Effect(0)->GetComponent<engine::ParticleSystem>();
  EXPECT_TRUE(system->isPlaying());
  EXPECT_GT(system->particleCount(), 0u);
  EXPECT_EQ(system->particles()[0].color, kRed);
}

TEST(ParticleBase, ColouringTwiceLeavesTheLastColourOnParticlesAndOpaqueTrails) {
  Juice g;
  // Made directly, without being handed out, so only the colouring is under test.
  ParticleBase* effect = g.pool().CreateParticle();
  effect->SetColor(kRed);
  effect->SetColor(kGreen);
  for (const auto& handle : effect->Particles) {
    const engine::ParticleSystem* system = handle.Get();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->main.startColor, kGreen);
    // The trail takes the colour but with alpha 1 in place of 0.5. Checking both ends of the
    // lifetime shows that nothing of the first colour is left in the gradient.
    EXPECT_EQ(system->trails.colorOverLifetime.Evaluate(0.0f), glm::vec4(0.2f, 0.8f, 0.2f, 1.0f));
    EXPECT_EQ(system->trails.colorOverLifetime.Evaluate(1.0f), glm::vec4(0.2f, 0.8f, 0.2f, 1.0f));
  }
  // With no particle systems the loop above would check nothing and still pass.
  EXPECT_FALSE(effect->Particles.empty());
}

TEST(ParticleController, AnEffectHandedOutBeforeARestartStillComesBack) {
  Juice g;
  g.pool().GetParticle(kRed);
  g.Seconds(0.5);
  // The restart falls 0.5 s into the effect and must neither free it nor cancel its return: 0.5 +
  // 1.05 = 1.55 s after the request it is free.
  g.Publish(NameManage::ReStartGame);
  EXPECT_TRUE(g.pool().Effect(0)->IsUse);
  g.Seconds(1.05);
  EXPECT_FALSE(g.pool().Effect(0)->IsUse);
}

}  // namespace
