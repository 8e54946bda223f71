#include "engine/physics/box_collider.h"

#include <btBulletDynamicsCommon.h>

#include <glm/common.hpp>

#include "engine/physics/bullet_convert.h"

namespace engine {

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  DescribeCollider(t);
  // A template that places the box keeps it; one that gives neither centre nor size fits the mesh.
  t.Custom(
      "center",
      [](BoxCollider& c, const nlohmann::json& v, ReadContext& ctx) {
        FieldCodec<glm::vec3>::Read(c.center, v, ctx);
        c.fitToMesh_ = false;
      },
      [](const BoxCollider& c, WriteContext& ctx) { return FieldCodec<glm::vec3>::Write(c.center, ctx); });
  t.Custom(
      "size",
      [](BoxCollider& c, const nlohmann::json& v, ReadContext& ctx) {
        FieldCodec<glm::vec3>::Read(c.size, v, ctx);
        c.fitToMesh_ = false;
      },
      [](const BoxCollider& c, WriteContext& ctx) { return FieldCodec<glm::vec3>::Write(c.size, ctx); });
}

void BoxCollider::Awake() {
  if (!fitToMesh_) return;
  fitToMesh_ = false;
  if (const std::shared_ptr<Mesh> mesh = RendererMesh(); mesh && !mesh->positions.empty()) {
    center = mesh->bounds.center;
    size = mesh->bounds.size();
  }
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(glm::vec3 scale, bool /*dynamicBody*/) {
  builtSize_ = size;
  builtScale_ = scale;
  // Bullet keeps a box's margin inside its extents (shrinking it for thin boxes), so the box is exact.
  const glm::vec3 halfExtents = glm::max(glm::abs(size * scale) * 0.5f, glm::vec3(1e-4f));
  return std::make_unique<btBoxShape>(ToBt(halfExtents));
}

bool BoxCollider::ShapeOutdated(glm::vec3 scale, bool /*dynamicBody*/) const {
  return size != builtSize_ || scale != builtScale_;
}

}  // namespace engine
