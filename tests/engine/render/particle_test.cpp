// Particle systems: play on activation, start colour and trail gradient as the juice effect sets
// them, lifetime and gravity, capacity, and no allocation while playing.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/render/particle_system.h"
#include "engine/render/render.h"
#include "engine/serial/template.h"
#include "engine/log/alloc_counter.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Runs particle systems through activation, whole frames and direct steps, and checks their
// colours, motion, counts and allocations. Effect() builds the system on an inactive object, so a
// test can finish its settings before SetActive(true) starts play. Activation alone makes no
// particles: the burst appears in the next frame, and colours set in between still reach it. The
// runtime ticks at 60 a second, which turns the frame counts into times, 12 frames being 0.2 s.
class ParticleTest : public ::testing::Test {
 protected:
  ParticleTest() { RegisterRenderComponents(); }

  // An inactive effect, as the juice pool keeps them.
  ParticleSystem* Effect() {
    SceneObject* o = SceneObject::Create("Juice");
    // Switched off before the component is added, so that adding it does not start play with
    // default settings.
    o->SetActive(false);
    auto* ps = o->AddComponent<ParticleSystem>();
    // Half a second is 30 frames of this fixture's runtime.
    ps->main.startLifetime = 0.5f;
    ps->main.maxParticles = 32;
    ps->emission.burstCount = 12;
    ps->trails.enabled = true;
    return ps;
  }
  // What the juice effect does to each of its systems: activate, then colour.
  static void Colour(ParticleSystem& ps, glm::vec4 colour, Gradient& gradient) {
    ps.gameObject().SetActive(true);
    ps.main.startColor = colour;
    // The trail's alpha comes from the separate alpha key, 1 throughout, and not from the colour.
    // A half-transparent colour therefore still gives an opaque trail.
    gradient.SetKeys({{colour, 0.0f}}, {{1.0f, 0.0f}});
    ps.trails.colorOverLifetime = gradient;
  }

  Runtime rt{RuntimeConfig{"", "", 60.0}};
};

TEST_F(ParticleTest, PlaysWhenItsObjectBecomesActiveInTheColoursSet) {
  ParticleSystem* ps = Effect();
  // Frames pass while the object is inactive, and must neither start the system nor emit.
  testing_support::RunFrames(rt, 2);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 0u);

  Gradient gradient;
  const glm::vec4 juice(0.9f, 0.1f, 0.1f, 0.5f);
  Colour(*ps, juice, gradient);
  // Play begins within SetActive, before a frame has run.
  EXPECT_TRUE(ps->isPlaying());
  testing_support::RunFrames(rt, 1);
  ASSERT_EQ(ps->particleCount(), 12u);
  for (const Particle& p : ps->particles()) {
    EXPECT_EQ(p.color, juice);                                        // with its alpha
    EXPECT_EQ(ps->TrailColor(p), glm::vec4(0.9f, 0.1f, 0.1f, 1.0f));  // the trail fully opaque
  }
}

TEST_F(ParticleTest, ColouringAgainLeavesOnlyTheLastColour) {
  ParticleSystem* ps = Effect();
  Gradient gradient;
  Colour(*ps, {1, 0, 0, 1}, gradient);
  // The object is already active and no frame has run since the first call, so no particle was
  // born red and the burst takes the second colour.
  Colour(*ps, {0, 1, 0, 1}, gradient);
  testing_support::RunFrames(rt, 1);
  ASSERT_GT(ps->particleCount(), 0u);
  EXPECT_EQ(ps->particles()[0].color, glm::vec4(0, 1, 0, 1));
  EXPECT_EQ(ps->TrailColor(ps->particles()[0]), glm::vec4(0, 1, 0, 1));
  // SetKeys replaces the earlier keys. Were they added, there would be two here.
  EXPECT_EQ(ps->trails.colorOverLifetime.colorKeys().size(), 1u);
}

TEST_F(ParticleTest, ParticlesFlyAgeOutAndPlayAgainOnTheNextActivation) {
  ParticleSystem* ps = Effect();
  ps->main.gravityModifier = 1.0f;
  ps->main.startSpeed = 4.0f;
  ps->shape.angle = 30.0f;
  ps->gameObject().transform().localPosition = {1, 2, 3};
  ps->gameObject().SetActive(true);
  testing_support::RunFrames(rt, 1);
  for (const Particle& p : ps->particles()) {
    // In the frame that emits them the particles have not moved yet, so all sit at the object's
    // own position.
    EXPECT_EQ(p.position, glm::vec3(1, 2, 3));
    // Inside the cone around the object's forward axis, at the start speed.
    EXPECT_NEAR(glm::length(p.velocity), 4.0f, 1e-4f);
    // The dot product of two unit vectors is the cosine of the angle between them. Within 30
    // degrees it is at least 0.866, less a little for rounding.
    EXPECT_GE(glm::dot(glm::normalize(p.velocity), glm::vec3(0, 0, 1)),
              std::cos(glm::radians(30.0f)) - 1e-5f);
  }
  // Directions differ within the cone, so gravity is measured as a change from this particle's own
  // starting value.
  const float vy = ps->particles()[0].velocity.y;
  testing_support::RunFrames(rt, 12);
  ASSERT_EQ(ps->particleCount(), 12u);
  // 12 frames are 0.2 s, so the speed must have dropped by 9.81 x 0.2 = 1.962. That is well inside
  // the half second of life, and all 12 are still there.
  EXPECT_NEAR(ps->particles()[0].velocity.y, vy - 9.81f * 12 / 60.0f, 1e-3f);
  EXPECT_GE(ps->TrailPointCount(ps->particles()[0]), 2);
  // The renderer's copy of a trail reads its ring as TrailPoint does, oldest first.
  for (const Particle& p : ps->particles()) {
    // CopyTrail writes through a bare pointer, so the buffer must have its full length beforehand.
    std::vector<glm::vec3> copy(size_t(ps->TrailPointCount(p)));
    ASSERT_EQ(ps->CopyTrail(p, copy.data()), ps->TrailPointCount(p));
    for (int k = 0; k < ps->TrailPointCount(p); ++k) EXPECT_EQ(copy[size_t(k)], ps->TrailPoint(p, k));
  }
  testing_support::RunFrames(rt, 30);  // past the half second of life (and the one second cycle)
  // 42 frames, 0.7 s, have passed since the burst. The particles are gone although the cycle has
  // not ended.
  EXPECT_EQ(ps->particleCount(), 0u);
  testing_support::RunFrames(rt, 30);
  // 30 frames more make 1.2 s, past the end of the cycle. With no looping set, play stops by
  // itself.
  EXPECT_FALSE(ps->isPlaying());

  // The object stayed active after its system ran out, so it is turned off and on to begin a new
  // cycle.
  ps->gameObject().SetActive(false);
  ps->gameObject().SetActive(true);
  testing_support::RunFrames(rt, 1);
  EXPECT_EQ(ps->particleCount(), 12u);
  ps->gameObject().SetActive(false);  // a pooled effect handed back: nothing lingers
  // Checked with no frame in between: deactivation itself clears the particles.
  EXPECT_EQ(ps->particleCount(), 0u);
}

TEST_F(ParticleTest, CapacityBoundsTheBurst) {
  ParticleSystem* ps = Effect();
  // Asks for 100 where Effect() leaves room for 32. The other 68 are dropped and the pool does not
  // grow.
  ps->emission.burstCount = 100;
  ps->gameObject().SetActive(true);
  testing_support::RunFrames(rt, 1);
  EXPECT_EQ(ps->particleCount(), 32u);
  EXPECT_EQ(ps->capacity(), 32u);
}

TEST_F(ParticleTest, APlayingSystemAllocatesNothing) {
  ParticleSystem* ps = Effect();
  ps->main.loop = true;
  // A short cycle, so that the two seconds simulated below span eight of them and cover the
  // restarts too.
  ps->main.duration = 0.25f;
  ps->emission.rateOverTime = 40.0f;
  Gradient gradient;
  Colour(*ps, {1, 0.5f, 0, 1}, gradient);
  // Lets the one-time allocations of starting up happen before the count is taken.
  testing_support::RunFrames(rt, 2);
  const uint64_t before = alloc_counter::Allocations();
  for (int i = 0; i < 120; ++i) {
    // The red part flips between 0 and 1, so the keys really change on each step. The same
    // gradient object is used throughout, so its storage can be reused.
    Colour(*ps, {float(i % 2), 0.5f, 0, 1}, gradient);
    // Steps the system directly, which keeps whatever the runtime allocates for a frame out of the
    // count.
    ps->Simulate(1.0f / 60.0f);
  }
  EXPECT_EQ(alloc_counter::Allocations() - before, 0u);
  // An empty system would allocate nothing either, so the result counts only if particles are
  // alive.
  EXPECT_GT(ps->particleCount(), 0u);
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameParticles) {
  ParticleSystem* a = Effect();
  ParticleSystem* b = Effect();
  a->gameObject().SetActive(true);
  b->gameObject().SetActive(true);
  testing_support::RunFrames(rt, 5);
  // Must stop on a difference, as the loop indexes both lists by the first one's count.
  ASSERT_EQ(a->particleCount(), b->particleCount());
  for (size_t i = 0; i < a->particleCount(); ++i)
    EXPECT_EQ(a->particles()[i].position, b->particles()[i].position);
}

TEST(GradientTest, BlendsColourAndAlphaKeysEachOnTheirOwn) {
  Gradient g;
  EXPECT_EQ(g.Evaluate(0.3f), glm::vec4(1.0f));  // a new gradient is white and opaque
  // The colour keys are passed with the later one first, to show that SetKeys sorts them.
  g.SetKeys({{{0, 0, 1, 1}, 1.0f}, {{1, 0, 0, 1}, 0.0f}}, {{1.0f, 0.0f}, {0.0f, 0.5f}});
  EXPECT_EQ(g.colorKeys()[0].time, 0.0f);  // kept in time order
  // At 0.25 the colour is a quarter of the way from red to blue, while alpha is halfway from 1 at
  // time 0 to 0 at time 0.5.
  const glm::vec4 mid = g.Evaluate(0.25f);
  EXPECT_NEAR(mid.r, 0.75f, 1e-6f);
  EXPECT_NEAR(mid.b, 0.25f, 1e-6f);
  EXPECT_NEAR(mid.a, 0.5f, 1e-6f);
  // Times outside the keys hold the nearest one. At 2 the alpha is 0, although the blue key itself
  // carries 1: a colour key's own alpha is not used.
  EXPECT_EQ(g.Evaluate(-1.0f), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(g.Evaluate(2.0f), glm::vec4(0, 0, 1, 0));
}

TEST_F(ParticleTest, TemplatesCarryTheModules) {
  const auto tree = nlohmann::json::parse(R"({"name": "Particale", "components": [{"type": "ParticleSystem",
      "main": {"startLifetime": 0.8, "startSpeed": 3, "startSize": 0.2, "gravityModifier": 1.5,
               "startColor": [1, 1, 1, 1], "maxParticles": 40},
      "emission": {"burstCount": 20},
      "shape": {"angle": 60},
      "trails": {"enabled": true, "lifetime": 0.3,
                 "colorOverLifetime": {"colorKeys": [{"color": [1, 0, 0, 1], "time": 0}],
                                       "alphaKeys": [{"alpha": 1, "time": 0}, {"alpha": 0, "time": 1}]}}}]})");
  // No Resources are needed, since this template refers to no other asset.
  auto t = Template::FromJson(tree, "Particles/Particale.prefab.json", nullptr);
  SceneObject* o = Instantiate(*t);
  auto* ps = o->GetComponent<ParticleSystem>();
  ASSERT_TRUE(ps);
  EXPECT_EQ(ps->main.maxParticles, 40);
  EXPECT_EQ(ps->emission.burstCount, 20);
  EXPECT_EQ(ps->shape.angle, 60.0f);
  EXPECT_TRUE(ps->trails.enabled);
  EXPECT_EQ(ps->trails.colorOverLifetime.alphaKeys().size(), 2u);
  // The pool already has the template's size, before any frame has run.
  EXPECT_EQ(ps->capacity(), 40u);
  // Instantiating from a live object must carry over the nested gradient with its keys, not just
  // the plain numbers.
  SceneObject* copy = Instantiate(*o);
  EXPECT_TRUE(copy->GetComponent<ParticleSystem>()->trails.colorOverLifetime == ps->trails.colorOverLifetime);

  // A colour of two numbers is an error, and is not filled up with defaults.
  const auto bad = nlohmann::json::parse(R"({"components": [{"type": "ParticleSystem", "trails":
      {"colorOverLifetime": {"colorKeys": [{"color": [1, 0], "time": 0}]}}}]})");
  EXPECT_THROW(Template::FromJson(bad, "bad.prefab.json", nullptr), LoadError);
}

}  // namespace
