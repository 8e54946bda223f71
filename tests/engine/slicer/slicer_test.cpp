#include "engine/slicer/slicer.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "engine/render/mesh_renderer.h"
#include "engine/scene/runtime.h"
#include "tests/engine/slicer/shapes.h"

namespace {

using engine::Material;
using engine::MeshRenderer;
using engine::SceneObject;

std::shared_ptr<Material> Colour(const char* path) {
  auto m = std::make_shared<Material>();
  m->path = path;
  return m;
}

class SlicerTest : public ::testing::Test {
 protected:
  // A box of two submeshes (its lower and upper halves) with a material each, placed off the
  // origin, turned and stretched.
  SceneObject* Fruit() {
    engine::Mesh box = shapes::Box({1, 1, 1}, 2);
    auto all = box.submeshes[0];
    box.submeshes.assign(2, {});
    for (size_t i = 0; i < all.size(); i += 3) {
      const float y = box.positions[all[i]].y + box.positions[all[i + 1]].y + box.positions[all[i + 2]].y;
      box.submeshes[y > 0 ? 1 : 0].insert(box.submeshes[y > 0 ? 1 : 0].end(), all.begin() + long(i),
                                          all.begin() + long(i) + 3);
    }
    SceneObject* fruit = SceneObject::Create("Apple");
    fruit->transform().localPosition = {3, 1, -2};
    fruit->transform().SetLocalEulerAngles({0, 30, 10});
    fruit->transform().localScale = {2, 1, 0.5f};
    auto* r = fruit->AddComponent<MeshRenderer>();
    r->mesh = std::make_shared<engine::Mesh>(box);
    r->materials = {skin, flesh};
    return fruit;
  }

  engine::Runtime rt;
  engine::Slicer& slicer = engine::Slicer::Of(rt);
  std::shared_ptr<Material> skin = Colour("skin"), flesh = Colour("flesh"), cut = Colour("Slice");
};

TEST_F(SlicerTest, HullsAreNewRootObjectsPlacedAsTheCutObject) {
  SceneObject* fruit = Fruit();
  SceneObject* basket = SceneObject::Create("Basket");
  fruit->transform().SetParent(&basket->transform(), false);  // local values stay as they were
  const glm::vec3 point(3.2f, 1.1f, -2), normal = glm::normalize(glm::vec3(1, 0.3f, 0));
  auto hull = slicer.Slice(*fruit, point, normal);
  ASSERT_TRUE(hull);
  SceneObject* lower = hull->CreateLowerHull(*fruit, cut);
  SceneObject* upper = hull->CreateUpperHull(*fruit, cut);
  ASSERT_TRUE(lower && upper);
  for (SceneObject* h : {lower, upper}) {
    EXPECT_EQ(h->transform().parent(), nullptr);
    EXPECT_EQ(h->transform().localPosition, fruit->transform().localPosition);
    EXPECT_EQ(h->transform().localRotation, fruit->transform().localRotation);
    EXPECT_EQ(h->transform().localScale, fruit->transform().localScale);
    EXPECT_EQ(h->tag, "Untagged");
    const auto* r = h->GetComponent<MeshRenderer>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->materials, (std::vector<std::shared_ptr<Material>>{skin, flesh, cut}));
    EXPECT_EQ(r->mesh->submeshes.size(), 3u);
  }
  EXPECT_EQ(upper->name, "Apple_upper");
  EXPECT_EQ(lower->name, "Apple_lower");
  // Placed where the fruit is (it sits at the basket's origin), the upper part lies on the side
  // the normal points to, in world space, through rotation and scale.
  const glm::mat4 world = fruit->transform().localToWorldMatrix();
  for (const glm::vec3& p : hull->upperHull->positions)
    EXPECT_GE(glm::dot(glm::vec3(world * glm::vec4(p, 1)) - point, normal), -1e-5f);
  for (const glm::vec3& p : hull->lowerHull->positions)
    EXPECT_LE(glm::dot(glm::vec3(world * glm::vec4(p, 1)) - point, normal), 1e-5f);
}

TEST_F(SlicerTest, CapMaterialComesFromTheSliceWhenTheHullIsMadeWithoutOne) {
  SceneObject* fruit = Fruit();
  auto hull = slicer.Slice(*fruit, {3, 1, -2}, {0, 1, 0}, cut);
  ASSERT_TRUE(hull);
  EXPECT_EQ(hull->CreateUpperHull(*fruit)->GetComponent<MeshRenderer>()->materials.back(), cut);
  // With no cross-section material anywhere the cap draws with the last material.
  auto bare = slicer.Slice(*fruit, {3, 1, -2}, {0, 1, 0});
  ASSERT_TRUE(bare);
  const auto* r = bare->CreateLowerHull(*fruit)->GetComponent<MeshRenderer>();
  EXPECT_EQ(r->materials.size(), 2u);
  EXPECT_EQ(r->MaterialFor(2), flesh);
}

TEST_F(SlicerTest, NothingToCutAnswersNoneAndChangesNothing) {
  SceneObject* fruit = Fruit();
  auto* renderer = fruit->GetComponent<MeshRenderer>();
  const auto mesh = renderer->mesh;
  const engine::Mesh before = *mesh;
  const size_t objects = rt.ObjectCount();

  EXPECT_FALSE(slicer.Slice(*fruit, {3, 10, -2}, {0, 1, 0}, cut));   // above it
  EXPECT_FALSE(slicer.Slice(*fruit, {3, -10, -2}, {0, 1, 0}, cut));  // below it
  SceneObject* empty = SceneObject::Create("Empty");
  EXPECT_FALSE(slicer.Slice(*empty, {0, 0, 0}, {0, 1, 0}));  // no renderer
  empty->AddComponent<MeshRenderer>();
  EXPECT_FALSE(slicer.Slice(*empty, {0, 0, 0}, {0, 1, 0}));  // a renderer without a mesh

  EXPECT_EQ(rt.ObjectCount(), objects + 1);  // only the empty object made here
  EXPECT_EQ(renderer->mesh, mesh);
  EXPECT_EQ(mesh->positions, before.positions);
  EXPECT_EQ(mesh->submeshes, before.submeshes);
  EXPECT_EQ(mesh->version, before.version);
}

TEST_F(SlicerTest, EmptyPartMakesNoObject) {
  SceneObject* fruit = Fruit();
  engine::SlicedHull hull;  // as if one part had come out empty
  hull.upperHull = std::make_shared<engine::Mesh>();
  const size_t objects = rt.ObjectCount();
  EXPECT_EQ(hull.CreateUpperHull(*fruit, cut), nullptr);
  EXPECT_EQ(hull.CreateLowerHull(*fruit, cut), nullptr);
  EXPECT_EQ(rt.ObjectCount(), objects);
}

}  // namespace
