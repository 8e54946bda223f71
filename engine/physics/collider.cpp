/*
 * Ties a collider's enabled state to its registration with the current runtime's PhysicsWorld, and
 * computes its world box. Unregister clears world_, so disabling and then destroying a collider
 * removes it only once. bounds() asks the Bullet object that carries the shape, and works from the
 * transform while there is none.
 */
#include "engine/physics/collider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/physics/bullet_convert.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_pose.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/runtime.h"

namespace engine {

Collider::Collider() = default;

Collider::~Collider() {
  if (world_) world_->Unregister(*this);
}

void Collider::OnEnable() {
  Runtime::Current().Service<PhysicsWorld>().Register(*this);
}

void Collider::OnDisable() {
  if (world_) world_->Unregister(*this);
}

std::shared_ptr<Mesh> Collider::RendererMesh() const {
  const auto* renderer = GetComponent<MeshRenderer>();
  return renderer ? renderer->mesh : nullptr;
}

Bounds Collider::bounds() const {
  const btCollisionObject* placed = nullptr;
  if (inBullet_)
    placed = object_.get();
  else if (body_ && body_->inBullet_)
    placed = body_->body_.get();
  if (placed && placed->getCollisionShape()) {
    btVector3 lo, hi;
    placed->getCollisionShape()->getAabb(placed->getWorldTransform(), lo, hi);
    return {ToGlm((lo + hi) * 0.5f), ToGlm((hi - lo) * 0.5f)};
  }
  const WorldPose pose = ComputeWorldPose(transform());
  const Bounds local = LocalBounds();
  glm::vec3 lo(0.0f), hi(0.0f);
  // Rotation can make any corner the extreme one, so all eight are transformed. The low three bits
  // of i pick the signs of x, y and z: i = 5 gives (+, -, +).
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner =
        local.center + local.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    const glm::vec3 p = pose.Apply(corner);
    lo = i == 0 ? p : glm::min(lo, p);
    hi = i == 0 ? p : glm::max(hi, p);
  }
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace engine
