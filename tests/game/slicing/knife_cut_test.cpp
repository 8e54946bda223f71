// The knife cut: Player.EnemtEnter, through PlayerController.EnemyEnter, on the shipped knife and
// fruit templates.
#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/serial/template.h"
#include "game/actors/enemy.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
#include "tests/game/slicing/slicing_fixture.h"

namespace {

using engine::SceneObject;
using game::PlayerController;

class KnifeCut : public slicing_test::SlicingTest {
 protected:
  KnifeCut() {
    SceneObject::Create("Player")->tag = "Player";  // the knife's anchor, at the origin
    PlayerController::Instance().Init();
    // The knife stands at x 2.95 with its blade's plane at z 0; the apple is kept clear of it
    // beside the track, its middle piece (local z 0) in that plane.
    fruit = engine::Instantiate(*resources().Load<engine::Template>("Prefab/Fruit/Apple"));
    fruit->transform().localPosition = {-4, 0, 0};
    Frames(1);  // the pieces find their fruit
  }
  SceneObject* Piece(int k) { return &fruit->transform().Find("Piece_" + std::to_string(k))->gameObject(); }
  SceneObject* Half(const std::string& name) {
    engine::Transform* t = fruit->transform().Find(name);
    return t ? &t->gameObject() : nullptr;
  }

  SceneObject* fruit = nullptr;
};

TEST_F(KnifeCut, HalvesHangOnTheFruitTheLowerFallsBackTheUpperRidesAlong) {
  SceneObject* piece = Piece(2);
  const auto mesh = piece->GetComponent<engine::MeshRenderer>()->mesh;
  const uint64_t version = mesh->version;
  const glm::vec3 piecePosition = piece->transform().localPosition;

  PlayerController::Instance().EnemyEnter(piece);

  SceneObject* lower = Half("Piece_2_lower");
  SceneObject* upper = Half("Piece_2_upper");
  ASSERT_TRUE(lower && upper);
  for (SceneObject* half : {lower, upper}) {
    EXPECT_EQ(half->transform().parent(), &fruit->transform());
    EXPECT_EQ(half->transform().localPosition, glm::vec3(0, 1.8f, 0));
    EXPECT_EQ(half->layer, 9);
    EXPECT_TRUE(half->GetComponent<engine::BoxCollider>());
    const auto* renderer = half->GetComponent<engine::MeshRenderer>();
    ASSERT_TRUE(renderer && renderer->materials.back());
    EXPECT_EQ(renderer->materials.back()->path, "Slice");  // the cross-section material
    EXPECT_FALSE(renderer->mesh->submeshes.back().empty());  // the cap: the piece's mesh is closed
  }
  const auto* body = lower->GetComponent<engine::Rigidbody>();
  ASSERT_TRUE(body);
  EXPECT_FALSE(body->isKinematic);
  EXPECT_TRUE(body->useGravity);
  EXPECT_EQ(lower->tag, "Untagged");
  EXPECT_FALSE(upper->GetComponent<engine::Rigidbody>());
  EXPECT_EQ(upper->tag, "Enemy");
  // The lower half lies behind the blade (world -z), the upper ahead of it.
  EXPECT_LT(lower->GetComponent<engine::MeshRenderer>()->bounds().max().z, 1e-4f);
  EXPECT_GT(upper->GetComponent<engine::MeshRenderer>()->bounds().min().z, -1e-4f);

  // The piece itself is as it was.
  EXPECT_TRUE(piece->activeInHierarchy());
  EXPECT_EQ(piece->transform().localPosition, piecePosition);
  EXPECT_EQ(piece->GetComponent<engine::MeshRenderer>()->mesh, mesh);
  EXPECT_EQ(mesh->version, version);

  // Half a second on, the lower half has flown back (impulse 10 on a mass of 1) and fallen; the
  // upper one still rides with the fruit, also when the fruit moves.
  const glm::vec3 start = lower->transform().position();
  Frames(30);
  const glm::vec3 now = lower->transform().position();
  EXPECT_LT(now.z, start.z - 4.0f);
  EXPECT_LT(now.y, start.y - 0.5f);
  fruit->transform().localPosition.z += 3.0f;
  Frames(1);
  EXPECT_EQ(upper->transform().localPosition, glm::vec3(0, 1.8f, 0));
  EXPECT_NEAR(upper->transform().position().z, 3.0f, 1e-5f);
}

TEST_F(KnifeCut, HalvesGoToTheSamePlaceWhicheverPieceIsCut) {
  fruit->transform().localPosition.z = 0.48f;  // now Piece_0 (local z -0.48) is in the blade's plane
  PlayerController::Instance().EnemyEnter(Piece(0));
  ASSERT_TRUE(Half("Piece_0_upper"));
  EXPECT_EQ(Half("Piece_0_upper")->transform().localPosition, glm::vec3(0, 1.8f, 0));
  EXPECT_EQ(Half("Piece_0_lower")->transform().localPosition, glm::vec3(0, 1.8f, 0));
}

TEST_F(KnifeCut, APlaneThatMissesThePieceChangesNothing) {
  const size_t objects = rt->ObjectCount(), children = fruit->transform().childCount();
  engine::LogCapture log;
  PlayerController::Instance().EnemyEnter(Piece(0));  // lies between z -0.6 and -0.36
  EXPECT_EQ(rt->ObjectCount(), objects);
  EXPECT_EQ(fruit->transform().childCount(), children);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(KnifeCut, SomethingThatIsNoFruitPieceIsLeftAloneWithAWarning) {
  const size_t objects = rt->ObjectCount();
  engine::LogCapture log;
  PlayerController::Instance().EnemyEnter(fruit);  // the fruit itself, not a piece
  PlayerController::Instance().EnemyEnter(nullptr);
  EXPECT_EQ(rt->ObjectCount(), objects);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "only fruit pieces"));
}

}  // namespace
