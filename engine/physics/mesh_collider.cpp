/*
 * Builds the Bullet shape for a mesh and detects when it has gone stale. MakeShape records the
 * mesh, version, flags and scale it used, and ShapeOutdated compares them with the current ones.
 * Positions go in unscaled and the scale is set on the Bullet side.
 */
#include "engine/physics/mesh_collider.h"

#include <btBulletDynamicsCommon.h>

#include <glm/common.hpp>

#include "engine/log/log.h"
#include "engine/physics/bullet_convert.h"

namespace engine {

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

Bounds MeshCollider::LocalBounds() const {
  const std::shared_ptr<Mesh> source = SourceMesh();
  return source ? source->bounds : Bounds{};
}

bool MeshCollider::ShapeOutdated(glm::vec3 scale, bool dynamicBody) const {
  const std::shared_ptr<Mesh> source = SourceMesh();
  if (source != builtMesh_ || (source && source->version != builtVersion_)) return true;
  if (convex != builtConvex_ || scale != builtScale_) return true;
  return !convex && dynamicBody != builtDynamic_;  // the hull stands in for triangles on a dynamic body
}

std::unique_ptr<btCollisionShape> MeshCollider::MakeShape(glm::vec3 scale, bool dynamicBody) {
  // Recorded before the early return, so a missing or empty mesh counts as built: it is not
  // retried, nor the warning repeated, until one of these inputs changes.
  builtMesh_ = SourceMesh();
  builtVersion_ = builtMesh_ ? builtMesh_->version : 0;
  builtConvex_ = convex;
  builtDynamic_ = dynamicBody;
  builtScale_ = scale;
  // The physics world resets the old shape before calling MakeShape, so nothing refers to these
  // triangles any more.
  triangles_.reset();
  const Mesh* source = builtMesh_.get();
  if (!source || source->positions.empty() || source->triangleCount() == 0) {
    Log::Warning("MeshCollider on '" + name() + "' has no mesh to collide with", name());
    return nullptr;
  }
  // Mirroring is dropped and a flat axis kept from reaching zero: a scale of (-2, 1, 0) becomes
  // (2, 1, 0.0001).
  const btVector3 scaling = ToBt(glm::max(glm::abs(scale), glm::vec3(1e-4f)));
  if (!convex && dynamicBody && !warnedConcave_) {
    warnedConcave_ = true;
    Log::Warning(
        "MeshCollider on '" + name() + "': a dynamic Rigidbody needs a convex mesh; using its convex hull",
        name());
  }
  if (convex || dynamicBody) {
    auto hull = std::make_unique<btConvexHullShape>(&source->positions[0].x, int(source->positions.size()),
                                                    int(sizeof(glm::vec3)));
    hull->optimizeConvexHull();
    hull->setMargin(0.02f);
    hull->setLocalScaling(scaling);
    return hull;
  }
  auto triangles = std::make_unique<btTriangleMesh>(true, false);
  const uint32_t vertexCount = uint32_t(source->positions.size());
  for (const auto& submesh : source->submeshes) {
    // Leftover indices that make no full triangle are ignored: 7 indices give two triangles.
    for (size_t i = 0; i + 2 < submesh.size(); i += 3) {
      const uint32_t a = submesh[i], b = submesh[i + 1], c = submesh[i + 2];
      if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
      triangles->addTriangle(ToBt(source->positions[a]), ToBt(source->positions[b]),
                             ToBt(source->positions[c]));
    }
  }
  if (triangles->getNumTriangles() == 0) return nullptr;
  triangles->setScaling(scaling);
  auto shape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
  // The shape keeps only a pointer to the triangle data, so the collider holds on to it.
  triangles_ = std::move(triangles);
  return shape;
}

}  // namespace engine
