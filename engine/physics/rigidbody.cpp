/*
 * Game code's side of a rigid body: setters and pushes are queued in pending fields, and reads
 * come from the Bullet body or, before there is one, from the transform. Enabling registers the
 * component with the current runtime's physics world, which takes up the queue at its next step.
 * Each request must also raise hasPending_, the one flag that sums up the queue. A velocity that
 * was set reads back at once, while queued pushes do not show in it.
 */
#include "engine/physics/rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <glm/geometric.hpp>

#include "engine/physics/bullet_convert.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/world_pose.h"
#include "engine/scene/runtime.h"
#include "engine/time/time.h"

namespace engine {

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
  // The world's body list holds plain pointers, so a body destroyed while registered has to leave
  // it first.
  if (world_) world_->Unregister(*this);
}

void Rigidbody::OnEnable() {
  Runtime::Current().Service<PhysicsWorld>().Register(*this);
}

void Rigidbody::OnDisable() {
  if (world_) world_->Unregister(*this);
}

glm::vec3 Rigidbody::velocity() const {
  if (hasPendingVelocity_) return pendingVelocity_;
  if (!body_) return glm::vec3(0.0f);
  // Bullet is not given this body's velocity, so asking it would not tell how the transform moved.
  if (world_ && inBullet_ && PhysicsWorld::SkipsKinematicState(*body_)) {
    glm::vec3 linear, angular;
    world_->FollowedVelocity(*body_, linear, angular);
    return linear;
  }
  return ToGlm(body_->getLinearVelocity());
}

void Rigidbody::SetVelocity(glm::vec3 v) {
  pendingVelocity_ = v;
  hasPendingVelocity_ = true;
  hasPending_ = true;  // pushes of the same step still add to it
}

glm::vec3 Rigidbody::angularVelocity() const {
  if (hasPendingAngularVelocity_) return pendingAngularVelocity_;
  if (!body_) return glm::vec3(0.0f);
  if (world_ && inBullet_ && PhysicsWorld::SkipsKinematicState(*body_)) {
    glm::vec3 linear, angular;
    world_->FollowedVelocity(*body_, linear, angular);
    return angular;
  }
  return ToGlm(body_->getAngularVelocity());
}

void Rigidbody::SetAngularVelocity(glm::vec3 w) {
  pendingAngularVelocity_ = w;
  hasPendingAngularVelocity_ = true;
  hasPending_ = true;
}

glm::vec3 Rigidbody::position() const {
  if (body_ && inBullet_) return ToGlm(body_->getWorldTransform().getOrigin());
  // Not in Bullet yet: the shape's centre is placed through the transform. With scale 2, a centre
  // of (0, 1, 0) lies 2 units along the object's up axis.
  const WorldPose pose = ComputeWorldPose(transform());
  Collider* c = bodyCollider_ ? bodyCollider_ : GetComponent<Collider>();
  return c ? pose.Apply(c->Center()) : pose.position;
}

glm::quat Rigidbody::rotation() const {
  if (body_ && inBullet_) return ToGlm(body_->getWorldTransform().getRotation());
  return ComputeWorldPose(transform()).rotation;
}

void Rigidbody::AddForce(glm::vec3 force, ForceMode mode) {
  hasPending_ = true;
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += force;
      break;
    case ForceMode::Acceleration:
      pendingAcceleration_ += force;
      break;
    case ForceMode::Impulse:
      pendingImpulse_ += force;
      break;
    case ForceMode::VelocityChange:
      pendingVelocityChange_ += force;
      break;
  }
}

void Rigidbody::AddTorque(glm::vec3 torque, ForceMode mode) {
  hasPending_ = true;
  switch (mode) {
    case ForceMode::Force:
      pendingTorque_ += torque;
      break;
    case ForceMode::Acceleration:
      // Turned into a change of angular velocity here: at steps of 0.02 s, 10 rad/s² adds 0.2
      // rad/s.
      pendingAngularVelocityChange_ += torque * Time::fixedDeltaTime();
      break;
    case ForceMode::Impulse:
      pendingAngularImpulse_ += torque;
      break;
    case ForceMode::VelocityChange:
      pendingAngularVelocityChange_ += torque;
      break;
  }
}

void Rigidbody::AddExplosionForce(float explosionForce, glm::vec3 explosionPosition, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
  const glm::vec3 centre = position();
  const float distance = glm::length(centre - explosionPosition);
  if (explosionRadius > 0.0f && distance > explosionRadius) return;
  // Measured from the true explosion point, not the lowered one: radius 4 and distance 1 leave
  // 0.75 of the force.
  const float falloff = explosionRadius > 0.0f ? 1.0f - distance / explosionRadius : 1.0f;
  glm::vec3 origin = explosionPosition;
  origin.y -= upwardsModifier;
  const glm::vec3 away = centre - origin;
  const float length = glm::length(away);
  // A centre lying on the origin gives no direction and would divide by zero, so the push goes
  // straight up.
  const glm::vec3 direction = length > 1e-6f ? away / length : glm::vec3(0.0f, 1.0f, 0.0f);
  AddForce(direction * (explosionForce * falloff), mode);
}

bool Rigidbody::IsSleeping() const {
  return body_ && inBullet_ && body_->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
  // True forces activation on kinematic bodies too, which Bullet otherwise leaves alone.
  if (body_) body_->activate(true);
}

}  // namespace engine
