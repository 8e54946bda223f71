// Stain fields and blade sweeps: what they keep, for how long, and that a playing one allocates
// nothing.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/log/alloc_counter.h"
#include "engine/render/render.h"
#include "engine/render/stain_field.h"
#include "engine/render/sweep_trail.h"
#include "engine/scene/runtime.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Steps stain fields and sweep trails by hand with Simulate and Sample, so each age is the plain
// sum of the steps passed in. Where allocations are counted, a frame is run first so that the
// storage exists, and the settings that size it are made before that frame.
class StainTrailTest : public ::testing::Test {
 protected:
  StainTrailTest() { RegisterRenderComponents(); }
  Runtime rt{RuntimeConfig{"", "", 60.0}};
};

TEST_F(StainTrailTest, StainsRideTheirVelocityHoldThenFadeOutAndAreGone) {
  auto* field = rt.CreateObject("Stains")->AddComponent<StainField>();
  field->lifetime = 4.0f;
  // The fade takes up the last two of the four seconds, so strength is full up to age 2 and
  // reaches zero at age 4.
  field->fadeSeconds = 2.0f;
  field->velocity = {0, 0, -6};
  field->Add({1, 0, 10}, {1, 0, 0, 0.8f}, 0.5f);
  ASSERT_EQ(field->liveCount(), 1u);
  const Stain* s = nullptr;
  // The list holds the whole pool, unused places included, so the live one has to be searched for.
  // Its address stays good through the steps below.
  for (const Stain& st : field->stains())
    if (st.live) s = &st;
  ASSERT_TRUE(s);

  field->Simulate(1.0f);
  EXPECT_NEAR(s->position.z, 4.0f, 1e-4f) << "it moves with what it lies on";
  EXPECT_FLOAT_EQ(field->ColorOf(*s).a, 0.8f) << "full strength before the fade begins";
  EXPECT_FLOAT_EQ(field->RadiusOf(*s), 0.5f);
  field->Simulate(2.0f);  // 3 s: halfway through the fade
  // One of the two fade seconds is left, so 0.8 is halved.
  EXPECT_NEAR(field->ColorOf(*s).a, 0.4f, 1e-4f);
  field->Simulate(0.99f);
  // At 3.99 s about 0.004 of alpha remains, and the stain still counts as live.
  EXPECT_GT(field->ColorOf(*s).a, 0.0f);
  EXPECT_EQ(field->liveCount(), 1u);
  field->Simulate(0.02f);
  EXPECT_EQ(field->liveCount(), 0u) << "gone at the end of its lifetime";
  // The place itself remains in the pool and is only marked as free.
  EXPECT_FALSE(s->live);
}

TEST_F(StainTrailTest, AFullFieldGivesTheOldestStainsPlaceAndNeverGrows) {
  auto* field = rt.CreateObject("Stains")->AddComponent<StainField>();
  field->capacity = 4;
  field->lifetime = 10.0f;
  testing_support::RunFrames(rt, 1);  // started: the pool is made
  ASSERT_EQ(field->stains().size(), 4u);
  const uint64_t before = alloc_counter::Allocations();
  // Ten stains go into four places within one second of a ten-second lifetime, so they can leave
  // only by being replaced. Each x records the order of arrival.
  for (int i = 0; i < 10; ++i) {
    field->Add({float(i), 0, 0}, glm::vec4(1), 0.3f);
    field->Simulate(0.1f);
  }
  EXPECT_EQ(alloc_counter::Allocations() - before, 0u) << "the pool is all the memory it uses";
  EXPECT_EQ(field->stains().size(), 4u);
  EXPECT_EQ(field->liveCount(), 4u);
  // The four newest remain: x = 6..9.
  float lowest = 100;
  for (const Stain& st : field->stains()) lowest = std::min(lowest, st.position.x);
  EXPECT_FLOAT_EQ(lowest, 6.0f);
  field->Clear();
  EXPECT_EQ(field->liveCount(), 0u);
}

TEST_F(StainTrailTest, ASweepKeepsTheEdgeOfItsLastDurationWithinItsCapacity) {
  SceneObject* knife = rt.CreateObject("Knife");
  auto* trail = knife->AddComponent<SweepTrail>();
  trail->from = {-2, 0, 0};
  trail->to = {-1, 0, 0};
  // 0.1 s would span six steps of 1/60, so with four places it is the capacity that limits the
  // steady sampling below.
  trail->duration = 0.1f;
  trail->capacity = 4;
  testing_support::RunFrames(rt, 1);
  const uint64_t before = alloc_counter::Allocations();
  // Drops anything the frame above may have sampled, so that the count starts from zero.
  trail->Clear();
  for (int i = 0; i < 3; ++i) {
    knife->transform().SetLocalEulerAngles({0, 0, -15.0f * float(i)});
    trail->Sample(1.0f / 60.0f);
  }
  EXPECT_EQ(alloc_counter::Allocations() - before, 0u);
  ASSERT_EQ(trail->sampleCount(), 3u);
  EXPECT_NEAR(trail->SampleAt(0).from.x, -2.0f, 1e-4f) << "oldest first, in world space";
  // Turned by 30 degrees, the end at distance 2 has moved 2 x sin 30 = 1 in y.
  EXPECT_GT(std::abs(trail->SampleAt(2).from.y - trail->SampleAt(0).from.y), 0.5f) << "the blade turned";
  for (int i = 0; i < 5; ++i) trail->Sample(1.0f / 60.0f);
  EXPECT_EQ(trail->sampleCount(), 4u) << "capacity holds";
  // One step of twice the duration ages out all four samples. The new one is taken after that, at
  // age zero.
  trail->Sample(0.2f);
  EXPECT_EQ(trail->sampleCount(), 1u) << "samples older than the duration are forgotten";
  EXPECT_FLOAT_EQ(trail->AgeOf(trail->SampleAt(0)), 0.0f);
}

}  // namespace
