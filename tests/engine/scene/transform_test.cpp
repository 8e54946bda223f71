/*
 * Checks how a transform's local position, rotation and scale combine with its parents' into a
 * world placement, and how world values are turned back into local ones. The tests assign local
 * fields directly or call setters, then read world positions, poses and matrices. Since a direct
 * assignment calls nothing on the transform, kept results have to be found out of date when they
 * are read, also when only a parent has moved. Each test makes its own Runtime before its first
 * object.
 */
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/scene/runtime.h"

using namespace engine;

namespace {

// The tolerance is absolute and per axis, and serves positions, scales and angles in degrees
// alike. A failure is reported at these lines, not at the caller's.
void ExpectNear(glm::vec3 a, glm::vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(TransformTest, KeepWorldAgainstPlainParenting) {
  Runtime rt;
  SceneObject* parent = SceneObject::Create("parent");
  parent->transform().localPosition = {10, 0, 0};
  parent->transform().SetLocalEulerAngles({0, 90, 0});
  parent->transform().localScale = glm::vec3(2.0f);

  SceneObject* kept = SceneObject::Create("kept");
  kept->transform().localPosition = {1, 2, 3};
  // With true the world placement stays and the local values are worked out anew. The offset from
  // the parent is (-9, 2, 3); undoing the 90 degree turn gives (-3, 2, -9) and halving for the
  // scale gives a local position of (-1.5, 1, -4.5).
  kept->transform().SetParent(&parent->transform(), true);
  ExpectNear(kept->transform().position(), {1, 2, 3});
  // The local scale has to become 0.5 to cancel the parent's 2.
  ExpectNear(kept->transform().lossyScale(), {1, 1, 1});

  SceneObject* plain = SceneObject::Create("plain");
  plain->transform().localPosition = {1, 2, 3};
  // With false the local values stay and the object moves in the world, here to (16, 4, -2).
  plain->transform().SetParent(&parent->transform(), false);
  ExpectNear(plain->transform().localPosition, {1, 2, 3});
  // y rotation of 90 degrees maps local +x to world -z; scale 2 doubles distances.
  ExpectNear(plain->transform().position(), {10 + 2 * 3, 4, -2 * 1});
}

TEST(TransformTest, DirectionsAndEulerRoundTrip) {
  Runtime rt;
  SceneObject* o = SceneObject::Create("o");
  ExpectNear(o->transform().forward(), {0, 0, 1});
  ExpectNear(o->transform().up(), {0, 1, 0});
  o->transform().SetLocalEulerAngles({-45, 30, 10});
  // Angles are read back in the range from 0 to 360, so -45 returns as 315.
  ExpectNear(o->transform().localEulerAngles(), {315, 30, 10});
  o->transform().SetLocalEulerAngles({90, 0, 0});
  // A positive x rotation tips forward downwards.
  ExpectNear(o->transform().forward(), {0, -1, 0});
}

TEST(TransformTest, FindByPathAndChildrenInOrder) {
  Runtime rt;
  SceneObject* root = SceneObject::Create("root");
  SceneObject* a = SceneObject::Create("a");
  SceneObject* b = SceneObject::Create("b");
  SceneObject* c = SceneObject::Create("c");
  a->transform().SetParent(&root->transform());
  b->transform().SetParent(&root->transform());
  c->transform().SetParent(&b->transform());
  EXPECT_EQ(root->transform().GetChild(0), &a->transform());
  EXPECT_EQ(root->transform().GetChild(1), &b->transform());
  // The path starts at root's children; root's own name is not part of it.
  EXPECT_EQ(root->transform().Find("b/c"), &c->transform());
  EXPECT_EQ(root->transform().Find("b/x"), nullptr);
}

// Poses are read once per scope, parents included; a move after the scope is seen at once.
TEST(TransformTest, AReadScopeKeepsPosesCheckedInItAndTheNextSeesMoves) {
  Runtime rt;
  SceneObject* parent = SceneObject::Create("parent");
  SceneObject* child = SceneObject::Create("child");
  child->transform().SetParent(&parent->transform(), false);
  child->transform().localPosition = {0, 0, 1};
  {
    // The scope lasts until the closing brace. A move made inside it, after a pose was read, could
    // go unseen, so the moves in this test come between scopes.
    const Transform::PoseReadScope scope;
    EXPECT_EQ(child->transform().worldPose().position, glm::vec3(0, 0, 1));
  }
  parent->transform().localPosition = {0, 2, 0};
  {
    const Transform::PoseReadScope scope;
    // The parent's new y of 2 plus the child's own z of 1, although only the parent was written
    // to.
    EXPECT_EQ(child->transform().worldPose().position, glm::vec3(0, 2, 1));
    EXPECT_EQ(parent->transform().worldPose().position, glm::vec3(0, 2, 0));
  }
  parent->transform().localPosition = {3, 0, 0};
  EXPECT_EQ(child->transform().worldPose().position, glm::vec3(3, 0, 1));  // outside any scope
}

}  // namespace

namespace {

// The inverse placement is kept with the placement: the same as inverting it afresh, made again
// when the object or a parent moves, and what SetPosition and InverseTransformPoint use.
TEST(TransformTest, TheInversePlacementFollowsEveryMoveOfTheObjectAndItsParents) {
  Runtime rt;
  SceneObject* root = SceneObject::Create("root");
  SceneObject* child = SceneObject::Create("child");
  child->transform().SetParent(&root->transform(), false);
  root->transform().localPosition = {1, 2, 3};
  root->transform().localScale = {2, 2, 2};
  child->transform().localPosition = {0, 0, 5};
  child->transform().SetLocalEulerAngles({0, 30, 0});
  auto expectInverse = [&] {
    const glm::mat4 fresh = glm::inverse(child->transform().localToWorldMatrix());
    const glm::mat4& kept = child->transform().worldToLocalMatrix();
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(kept[c][r], fresh[c][r], 1e-5f) << c << "," << r;
  };
  expectInverse();
  // Copied by value, so the comparison after the move is against the old matrix even if the call
  // returns a reference.
  const glm::mat4 before = child->transform().worldToLocalMatrix();
  root->transform().localPosition.z = -4.0f;  // a parent's move
  expectInverse();
  // expectInverse alone would also pass if both matrices had stayed stale together; this shows
  // that the inverse really changed.
  EXPECT_NE(child->transform().worldToLocalMatrix(), before);
  // glm::quat takes w first, so this is the identity and undoes the 30 degree turn.
  child->transform().localRotation = glm::quat(1, 0, 0, 0);  // the object's own
  expectInverse();
  ExpectNear(child->transform().InverseTransformPoint(child->transform().TransformPoint({1, -2, 0.5f})),
             {1, -2, 0.5f});
  SceneObject* grandchild = SceneObject::Create("grandchild");
  grandchild->transform().SetParent(&child->transform(), false);
  // The parent's inverse turns the world target into a local position. The child now stands at (1,
  // 2, 6) with scale 2, so (7, 8, 9) becomes (3, 3, 1.5).
  grandchild->transform().SetPosition({7, 8, 9});
  ExpectNear(grandchild->transform().position(), {7, 8, 9});
}

// Setting both at once gives what the two calls give, to the bit, at the top of the tree and
// under a moved, turned and scaled parent that is asked for the first time.
TEST(TransformTest, SettingPositionAndRotationTogetherIsTheTwoCalls) {
  Runtime rt;
  SceneObject* root = SceneObject::Create("root");
  SceneObject* parent = SceneObject::Create("parent");
  parent->transform().SetParent(&root->transform(), false);
  SceneObject* a = SceneObject::Create("a");
  SceneObject* b = SceneObject::Create("b");
  const glm::vec3 position(3.5f, -1.25f, 7.0f);
  const glm::quat rotation = glm::normalize(glm::quat(0.9f, 0.1f, -0.3f, 0.2f));
  // The second pass reuses both objects, which enter it with equal local values.
  for (bool parented : {false, true}) {
    SCOPED_TRACE(parented ? "under a parent" : "a root");
    if (parented) {
      a->transform().SetParent(&parent->transform(), false);
      b->transform().SetParent(&parent->transform(), false);
      root->transform().localPosition = {1, 2, 3};
      root->transform().localScale = {2, 0.5f, 2};
      parent->transform().SetLocalEulerAngles({10, 30, -20});
      parent->transform().localPosition = {0, 0, 5};
    }
    // a goes first, so its SetPosition is the first to need the parents' new placement.
    a->transform().SetPosition(position);
    a->transform().SetRotation(rotation);
    b->transform().SetPositionAndRotation(position, rotation);
    // Compared exactly and in local values, which are what the setters store; with the same
    // parent, equal locals mean equal world placements.
    EXPECT_EQ(b->transform().localPosition, a->transform().localPosition);
    EXPECT_EQ(b->transform().localRotation, a->transform().localRotation);
  }
}

}  // namespace
