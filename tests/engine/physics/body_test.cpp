// Rigid bodies: gravity, forces in every mode, explosions, pose write-back, switching between
// kinematic and dynamic, solid contacts.
#include "tests/engine/physics/physics_fixture.h"

#include <glm/geometric.hpp>

using namespace engine;
using namespace physics_test;

namespace {

class BodyTest : public PhysicsTest {
 protected:
  Rigidbody* FreeBody(glm::vec3 position, float mass = 1.0f, bool gravity = false) {
    SceneObject* o = Box("Body", position, {1, 1, 1}, Body::Dynamic, false);
    auto* rb = o->GetComponent<Rigidbody>();
    rb->mass = mass;
    rb->useGravity = gravity;
    return rb;
  }
};

TEST_F(BodyTest, ARigidbodyAddedAtRunTimeIsDynamicWithGravity) {
  SceneObject* o = SceneObject::Create("Falling");
  o->transform().localPosition = {0, 10, 0};
  auto* rb = o->AddComponent<Rigidbody>();
  EXPECT_FALSE(rb->isKinematic);
  EXPECT_TRUE(rb->useGravity);
  o->AddComponent<BoxCollider>();
  Frames(50);  // one second
  // Bullet integrates velocity first, then position: y = g dt^2 n (n + 1) / 2.
  EXPECT_NEAR(o->transform().position().y, 10.0f - 9.81f * 0.0004f * 50 * 51 / 2, 1e-3f);
  EXPECT_NEAR(rb->velocity().y, -9.81f, 1e-3f);
}

TEST_F(BodyTest, ARigidbodyWithoutColliderStillFalls) {
  SceneObject* o = SceneObject::Create("Bare");
  o->AddComponent<Rigidbody>();
  Frames(20);
  EXPECT_LT(o->transform().position().y, -0.5f);
}

TEST_F(BodyTest, ForceModesChangeVelocityAsTheirUnitsSay) {
  struct Case {
    ForceMode mode;
    float expectedVz;  // after one 0.02 s step, for 10 units on a body of mass 2
  };
  const Case cases[] = {
      {ForceMode::Force, 10.0f / 2 * 0.02f},
      {ForceMode::Acceleration, 10.0f * 0.02f},
      {ForceMode::Impulse, 10.0f / 2},
      {ForceMode::VelocityChange, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Rigidbody* rb = FreeBody({0, 0, 0}, 2.0f);
    rb->AddForce({0, 0, 10}, c.mode);
    Frames(1);
    EXPECT_NEAR(rb->velocity().z, c.expectedVz, 1e-4f);
    EXPECT_NEAR(rb->transform().position().z, c.expectedVz * 0.02f, 1e-5f);
    Frames(1);  // a force lasts one step; the velocity stays
    EXPECT_NEAR(rb->velocity().z, c.expectedVz, 1e-4f);
    rt.Destroy(&rb->gameObject());
  }
}

TEST_F(BodyTest, AKinematicBodyIgnoresForcesAndFollowsItsTransform) {
  SceneObject* o = Box("Kinematic", {0, 0, 0}, {1, 1, 1}, Body::Kinematic, false);
  auto* rb = o->GetComponent<Rigidbody>();
  rb->AddForce({0, 100, 0}, ForceMode::VelocityChange);
  Frames(5);
  EXPECT_EQ(o->transform().position(), glm::vec3(0.0f));
  o->transform().localPosition = {3, 0, 0};
  Frames(1);
  EXPECT_NEAR(rb->position().x, 3.0f, 1e-6f);
}

TEST_F(BodyTest, AnExplosionPushesBodiesApartAndSparesThoseOutOfReach) {
  Rigidbody* left = FreeBody({-1, 0, 0});
  Rigidbody* right = FreeBody({1, 0, 0});
  Rigidbody* far = FreeBody({20, 0, 0});
  for (Rigidbody* rb : {left, right, far}) rb->AddExplosionForce(500.0f, {0, 0, 0}, 10.0f);
  Frames(1);
  // 500 N over one step at 9/10 of the strength (1 unit of a 10 unit radius).
  EXPECT_NEAR(left->velocity().x, -500.0f * 0.9f * 0.02f, 1e-3f);
  EXPECT_NEAR(right->velocity().x, 500.0f * 0.9f * 0.02f, 1e-3f);
  EXPECT_NEAR(left->velocity().y, 0.0f, 1e-5f);
  EXPECT_EQ(far->velocity(), glm::vec3(0.0f));

  // The upward modifier lowers the centre for the direction: bodies also rise.
  Rigidbody* lifted = FreeBody({0, 0, 5});
  lifted->AddExplosionForce(100.0f, {0, 0, 4}, 0.0f, 1.0f, ForceMode::VelocityChange);
  Frames(1);
  EXPECT_GT(lifted->velocity().y, 0.0f);
  EXPECT_NEAR(glm::length(lifted->velocity()), 100.0f, 1e-3f);  // radius 0: full strength
}

// The fruit piece's reset: a falling piece is made kinematic again and put back in place.
TEST_F(BodyTest, SwitchingBackToKinematicFollowsTheTransformAgain) {
  SceneObject* fruit = SceneObject::Create("Fruit");
  fruit->transform().localPosition = {0, 0, 10};
  SceneObject* piece = Box("Piece", {0, 0, 1}, {1, 1, 1}, Body::Kinematic, true);
  piece->transform().SetParent(&fruit->transform(), false);
  auto* rb = piece->GetComponent<Rigidbody>();
  Frames(1);
  rb->isKinematic = false;
  rb->useGravity = true;
  Frames(20);
  EXPECT_LT(piece->transform().localPosition.y, -0.5f);  // written back, under its parent

  rb->useGravity = false;
  rb->isKinematic = true;
  piece->transform().localPosition = {0, 0, 1};
  piece->transform().localRotation = glm::quat(1, 0, 0, 0);
  Frames(5);
  EXPECT_EQ(piece->transform().localPosition, glm::vec3(0, 0, 1));
  fruit->transform().localPosition.z = 4.0f;  // the fruit moves on; the piece rides along
  Frames(1);
  EXPECT_NEAR(rb->position().z, 5.0f, 1e-5f);
}

TEST_F(BodyTest, MovingTheTransformOfADynamicBodyTeleportsIt) {
  Rigidbody* rb = FreeBody({0, 0, 0}, 1.0f, true);
  Frames(5);
  rb->transform().localPosition = {7, 3, 0};
  Frames(1);
  EXPECT_NEAR(rb->transform().position().x, 7.0f, 1e-5f);
  EXPECT_LT(rb->transform().position().y, 3.0f);
  EXPECT_GT(rb->transform().position().y, 2.9f);
}

TEST_F(BodyTest, ADynamicBoxComesToRestOnAStaticFloor) {
  Box("Floor", {0, -0.5f, 0}, {10, 1, 10}, Body::None, false);
  SceneObject* crate = Box("Crate", {0, 3, 0}, {1, 1, 1}, Body::Dynamic, false);
  Frames(200);
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(crate->GetComponent<Rigidbody>()->velocity().y, 0.0f, 0.05f);
}

TEST_F(BodyTest, DisablingTheRigidbodyLeavesAStaticCollider) {
  SceneObject* crate = Box("Crate", {0, 3, 0}, {1, 1, 1}, Body::Dynamic, false);
  Frames(10);
  crate->GetComponent<Rigidbody>()->SetEnabled(false);
  const float y = crate->transform().position().y;
  Frames(10);
  EXPECT_EQ(crate->transform().position().y, y);
  EXPECT_EQ(crate->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
  crate->GetComponent<Rigidbody>()->SetEnabled(true);
  Frames(10);
  EXPECT_LT(crate->transform().position().y, y);
}

// A kinematic body's velocity is its last step's move, trigger or solid, and nothing once it rests.
TEST_F(BodyTest, AKinematicBodyReportsTheVelocityOfItsLastMove) {
  for (bool trigger : {true, false}) {
    SCOPED_TRACE(trigger ? "trigger" : "solid");
    SceneObject* o = Box("Follower", {0, 0, 0}, {1, 1, 1}, Body::Kinematic, trigger);
    auto* rb = o->GetComponent<Rigidbody>();
    Frames(1);
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
    for (int i = 0; i < 3; ++i) {
      o->transform().localPosition.z += 0.1f;                           // 0.1 per 0.02 s step
      o->transform().SetLocalEulerAngles({0, 0, 9.0f * float(i + 1)});  // 9 degrees per step
      Frames(1);
    }
    EXPECT_NEAR(rb->velocity().z, 5.0f, 1e-3f);
    EXPECT_NEAR(rb->angularVelocity().z, glm::radians(9.0f) / 0.02f, 1e-2f);
    Frames(1);
    EXPECT_NEAR(glm::length(rb->velocity()), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 0.0f, 1e-5f);
    Destroy(o);
    Frames(1);
  }
}

}  // namespace
