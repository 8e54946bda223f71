/*
 * Looks up the projectile's body and mesh collider at start, then drives the body along world +z.
 */
#include "game/actors/slice.h"

#include "engine/log/log.h"
#include "engine/scene/scene_object.h"

namespace game {

void Slice::Start() {
  right = GetComponent<engine::Rigidbody>();
  meshCollider = GetComponent<engine::MeshCollider>();
  if (engine::MeshCollider* collider = meshCollider.Get()) collider->convex = true;
  if (!right)
    engine::Log::Warning("the projectile has no rigid body and stays where it is", gameObject().name);
}

void Slice::FixedUpdate() {
  // Rewritten at each physics step, so a collision cannot change the speed for good.
  if (engine::Rigidbody* body = right.Get()) body->SetVelocity(glm::vec3(0.0f, 0.0f, 1.0f) * Speed);
}

}  // namespace game
