// The cutter rig of the "cutter" scene: Slice_Manager spins, launches a projectile (Slice) every
// second and cuts what is tagged "Slice" when it enters its trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/serial/template.h"
#include "game/actors/slice.h"
#include "game/actors/slice_manager.h"
#include "tests/game/slicing/slicing_fixture.h"

namespace {

using engine::SceneObject;

class Cutter : public slicing_test::SlicingTest {
 protected:
  Cutter() {
    resources().LoadScene("cutter");
    cutter = rt->FindObject("Cutter");
  }

  // Runs frames until `done` holds; false when it did not within `max` frames.
  template <class F>
  bool RunUntil(F done, int max = 600) {
    for (int i = 0; i < max; ++i) {
      rt->RunFrame();
      if (done()) return true;
    }
    return false;
  }

  SceneObject* cutter = nullptr;
};

TEST_F(Cutter, SpinsOneDegreeEveryFrame) {
  ASSERT_TRUE(cutter && cutter->GetComponent<game::Slice_Manager>());
  Frames(30);
  EXPECT_NEAR(cutter->transform().localEulerAngles().z, 30.0f, 1e-3f);
  Frames(30);
  EXPECT_NEAR(cutter->transform().localEulerAngles().z, 60.0f, 1e-3f);
}

TEST_F(Cutter, LaunchesAProjectileEverySecondAndCutsIt) {
  std::set<std::pair<uint32_t, uint32_t>> launched;  // slot and generation: each projectile once
  std::vector<uint64_t> launchFrames;
  for (int i = 0; i < 150; ++i) {
    Frames(1);
    for (SceneObject* p : rt->FindObjectsWithTag("Slice")) {
      ASSERT_TRUE(p->GetComponent<game::Slice>());
      if (launched.insert({p->Slot(), p->Generation()}).second) launchFrames.push_back(rt->frame());
    }
  }
  EXPECT_EQ(launchFrames, (std::vector<uint64_t>{1, 61, 121}));
}

TEST_F(Cutter, HullsFlyApartAlongXAndVanishASecondLater) {
  ASSERT_TRUE(RunUntil([&] { return rt->FindObject("Slice_upper") != nullptr; }));
  const uint64_t cutFrame = rt->frame();
  SceneObject* upper = rt->FindObject("Slice_upper");
  SceneObject* lower = rt->FindObject("Slice_lower");
  ASSERT_TRUE(lower);
  EXPECT_TRUE(rt->FindObjectsWithTag("Slice").empty());  // the projectile went at once
  for (SceneObject* hull : {lower, upper}) {
    EXPECT_EQ(hull->tag, "Untagged");
    EXPECT_EQ(hull->transform().parent(), nullptr);
    const auto* body = hull->GetComponent<engine::Rigidbody>();
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(body->useGravity);
    const auto* collider = hull->GetComponent<engine::MeshCollider>();
    ASSERT_TRUE(collider);
    EXPECT_TRUE(collider->convex);
    EXPECT_EQ(hull->GetComponent<engine::MeshRenderer>()->materials.back()->path, "Slice");
  }
  // Each is pushed away from the explosion centre on its own side: the lower half's centre lies
  // at the cutter - (1, 0, 0), the upper's at + (1, 0, 0); both fall.
  const engine::Handle<engine::Rigidbody> lowerBody = lower->GetComponent<engine::Rigidbody>();
  const engine::Handle<engine::Rigidbody> upperBody = upper->GetComponent<engine::Rigidbody>();
  Frames(3);
  EXPECT_GT(lowerBody->velocity().x, 1.0f);
  EXPECT_LT(upperBody->velocity().x, -1.0f);
  EXPECT_LT(lowerBody->velocity().y, 0.0f);

  // They are destroyed a second after the cut.
  const engine::Handle<SceneObject> lowerHandle(lower), upperHandle(upper);
  Frames(int(cutFrame + 58 - rt->frame()));
  EXPECT_TRUE(lowerHandle && upperHandle);
  Frames(3);
  EXPECT_FALSE(lowerHandle);
  EXPECT_FALSE(upperHandle);
}

TEST_F(Cutter, CutsOnlyWhatIsTaggedSlice) {
  // A projectile by another tag, on the same path through the blade.
  SceneObject* decoy = engine::Instantiate(*resources().Load<engine::Template>("Slice"));
  decoy->name = "Decoy";
  decoy->tag = "Untagged";
  decoy->transform().localPosition.z = -6.0f;  // reaches the blade before the first projectile
  decoy->AddComponent<game::Slice>();
  ASSERT_TRUE(RunUntil([&] { return decoy->transform().position().z > 3.0f; }, 120));
  EXPECT_TRUE(decoy->IsAlive());
  EXPECT_EQ(rt->FindObject("Decoy_upper"), nullptr);
  EXPECT_EQ(rt->FindObject("Decoy_lower"), nullptr);
  // The launched projectile, on the same path behind it, is cut.
  EXPECT_TRUE(RunUntil([&] { return rt->FindObject("Slice_upper") != nullptr; }, 60));
}

}  // namespace
