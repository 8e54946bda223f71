// The order the queue hands its opaque draws to the renderer: near to far, whatever the shader
// and material grouping, so what stands in front hides the rest before it is shaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/render_queue.h"

namespace {

std::shared_ptr<engine::Mesh> Triangle() {
  auto m = std::make_shared<engine::Mesh>();
  m->positions = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}};
  m->submeshes = {{0, 1, 2}};
  m->bounds = {{0, 0.25f, 0}, {0.5f, 0.25f, 0}};
  return m;
}

TEST(RenderQueue, OpaqueDrawsRunNearToFarAcrossShadersAndMaterials) {
  // Lit sorts before vertex-coloured, so grouping alone would draw the far one first.
  const auto mesh = Triangle();
  auto far = std::make_shared<engine::Material>();
  far->shader = "lit";
  auto near = std::make_shared<engine::Material>();
  near->shader = "vertex";
  auto nearer = std::make_shared<engine::Material>();
  nearer->shader = "unlit";
  struct Placed {
    std::shared_ptr<engine::Material> material;
    float z;
  };
  const std::vector<Placed> placed = {{far, 30}, {near, 10}, {nearer, 5}, {far, 31}};
  std::vector<engine::Renderable> renderables;
  for (const Placed& p : placed) {
    engine::Renderable r;
    r.mesh = &mesh;
    r.materials = &p.material;
    r.materialCount = 1;
    r.model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, p.z));
    renderables.push_back(r);
  }
  engine::RenderQueue queue;
  engine::QueueView view;  // at the origin looking along +z, everything in its frustum
  view.frustum = engine::Frustum::FromViewProjection(glm::mat4(glm::scale(glm::mat4(1.0f), glm::vec3(1e-3f))));
  engine::Material fallback;
  engine::QueueRenderables(queue, renderables, view, fallback, [](const std::string&) {});
  const auto batches = queue.opaqueBatches();
  ASSERT_EQ(batches.size(), 3u) << "the two far ones share a draw";
  std::vector<float> depths;
  for (const engine::Batch& b : batches) depths.push_back(queue.opaque()[b.first].depth);
  EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end())) << depths[0] << " " << depths[1] << " " << depths[2];
  EXPECT_EQ(batches.back().count, 2u);
}

}  // namespace
