// Colliders: shapes fitted to meshes, convex and triangle mesh colliders, scale, templates.
#include "tests/engine/physics/physics_fixture.h"

#include "engine/log/log.h"
#include "engine/physics/mesh_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/serial/template.h"

using namespace engine;
using namespace physics_test;

namespace {

// An axis-aligned box mesh from lo to hi (8 corners, 12 triangles, outward winding).
std::shared_ptr<Mesh> BoxMesh(glm::vec3 lo, glm::vec3 hi) {
  auto mesh = std::make_shared<Mesh>();
  for (int i = 0; i < 8; ++i)
    mesh->positions.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  mesh->submeshes.push_back({0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                             2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
  mesh->RecalculateBounds();
  return mesh;
}

SceneObject* WithMesh(const std::string& name, std::shared_ptr<Mesh> mesh, glm::vec3 position) {
  SceneObject* o = SceneObject::Create(name);
  o->transform().localPosition = position;
  o->AddComponent<MeshRenderer>()->mesh = std::move(mesh);
  return o;
}

void ExpectNear(glm::vec3 a, glm::vec3 b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

using ColliderTest = PhysicsTest;

TEST_F(ColliderTest, ABoxAddedAtRunTimeFitsTheMeshBounds) {
  SceneObject* o = WithMesh("Hull", BoxMesh({-1, 0, -0.25f}, {1, 2, 0.25f}), {0, 0, 0});
  auto* box = o->AddComponent<BoxCollider>();
  ExpectNear(box->center, {0, 1, 0}, 1e-6f);
  ExpectNear(box->size, {2, 2, 0.5f}, 1e-6f);
  // Without a mesh it is the unit box.
  EXPECT_EQ(SceneObject::Create("Bare")->AddComponent<BoxCollider>()->size, glm::vec3(1.0f));
}

TEST_F(ColliderTest, BoundsFollowCentreSizeAndScale) {
  SceneObject* o = SceneObject::Create("Scaled");
  o->transform().localPosition = {5, 0, 0};
  o->transform().localScale = {2, 2, 2};
  auto* box = o->AddComponent<BoxCollider>();
  box->center = {0, 1, 0};
  box->size = {1, 1, 4};
  Frames(1);
  const Bounds b = box->bounds();
  ExpectNear(b.center, {5, 2, 0}, 1e-5f);
  ExpectNear(b.extents, {1, 1, 4}, 1e-5f);
  box->size = {1, 1, 1};  // a changed field is rebuilt at the next step
  Frames(1);
  ExpectNear(box->bounds().extents, {1, 1, 1}, 1e-5f);
}

TEST_F(ColliderTest, AConvexMeshColliderFallsOntoATriangleMeshFloor) {
  SceneObject* floor = WithMesh("Floor", BoxMesh({-5, -1, -5}, {5, 0, 5}), {0, 0, 0});
  floor->AddComponent<MeshCollider>();  // not convex: Bullet collides with its triangles
  SceneObject* hull = WithMesh("Hull", BoxMesh({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), {0, 3, 0});
  hull->AddComponent<Rigidbody>();
  hull->AddComponent<MeshCollider>()->convex = true;  // set after adding, as the slicer does
  Frames(200);
  EXPECT_NEAR(hull->transform().position().y, 0.5f, 0.06f);
}

TEST_F(ColliderTest, ANonConvexMeshOnADynamicBodyUsesItsHullWithAWarning) {
  LogCapture log;
  Box("Floor", {0, -0.5f, 0}, {10, 1, 10}, Body::None, false);
  SceneObject* hull = WithMesh("Hull", BoxMesh({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), {0, 3, 0});
  hull->AddComponent<Rigidbody>();
  hull->AddComponent<MeshCollider>();
  Frames(200);
  EXPECT_NEAR(hull->transform().position().y, 0.5f, 0.06f);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "needs a convex mesh"));
}

TEST_F(ColliderTest, AMeshColliderWithoutMeshCollidesWithNothing) {
  LogCapture log;
  SceneObject* o = SceneObject::Create("Empty");
  o->AddComponent<Rigidbody>()->isKinematic = true;
  o->AddComponent<MeshCollider>()->isTrigger = true;
  Box("Knife", {0, 0, 0}, {1, 1, 1}, Body::Kinematic, false);
  Frames(3);
  EXPECT_EQ(world().touchingPairCount(), 0u);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);  // said once, not every step
}

TEST_F(ColliderTest, TemplatesCarryTheFieldsAndFitOnlyWhenTheyGiveNoBox) {
  const auto tree = nlohmann::json::parse(R"({
    "name": "Piece", "layer": 8,
    "components": [
      {"type": "Rigidbody", "isKinematic": true, "useGravity": false, "mass": 3},
      {"type": "BoxCollider", "isTrigger": true, "size": [1.2, 1.2, 0.5]}
    ],
    "children": [{"name": "Fitted", "components": [{"type": "MeshRenderer"}, {"type": "BoxCollider"}]}]
  })");
  auto t = Template::FromJson(tree, "test.prefab.json", nullptr);
  SceneObject* o = Instantiate(*t);
  auto* rb = o->GetComponent<Rigidbody>();
  EXPECT_TRUE(rb->isKinematic);
  EXPECT_FALSE(rb->useGravity);
  EXPECT_EQ(rb->mass, 3.0f);
  auto* box = o->GetComponent<BoxCollider>();
  EXPECT_TRUE(box->isTrigger);
  ExpectNear(box->size, {1.2f, 1.2f, 0.5f}, 1e-6f);

  // A copy of the live object keeps the fields and is a collider of its own.
  SceneObject* copy = Instantiate(*o);
  ExpectNear(copy->GetComponent<BoxCollider>()->size, {1.2f, 1.2f, 0.5f}, 1e-6f);
  EXPECT_TRUE(copy->GetComponent<Rigidbody>()->isKinematic);
  Frames(1);
  EXPECT_EQ(world().colliderCount(), 4u);
  // Each trigger piece meets the other piece and both static children; the children never meet.
  EXPECT_EQ(world().touchingPairCount(), 5u);
}

}  // namespace
