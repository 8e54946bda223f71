#pragma once
// A rigid body: dynamic (moved by gravity, forces and contacts; its pose is written back to the
// transform after every step) or kinematic (follows its transform, pushes but is never pushed).
// Its shape is the first enabled collider of its own object; further colliders of the object
// follow it as static shapes. Added at run time a Rigidbody is dynamic with gravity.
//
// Fields may be changed at any time (also inside trigger handlers); the world applies them at the
// next step. Forces and velocity changes are likewise applied at the next step, to whatever the
// body is then: a body made dynamic and pushed in the same handler moves from the next step.
#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"

class btRigidBody;

namespace engine {

class Collider;
class PhysicsWorld;

enum class ForceMode {
  Force,           // mass * distance / time^2, spread over the next step
  Acceleration,    // distance / time^2, over the next step, whatever the mass
  Impulse,         // mass * distance / time, at once
  VelocityChange,  // distance / time, at once, whatever the mass
};

class Rigidbody final : public Component {
 public:
  Rigidbody();  // out of line, like the destructor: Bullet's types stay incomplete here
  ~Rigidbody() override;

  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;

  glm::vec3 velocity() const;
  void SetVelocity(glm::vec3 v);
  glm::vec3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(glm::vec3 w);
  // World position of the body's centre (the shape's centre) and its rotation.
  glm::vec3 position() const;
  glm::quat rotation() const;

  void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(glm::vec3 torque, ForceMode mode = ForceMode::Force);
  // Pushes the body away from `explosionPosition`, along the line from there to the body's
  // centre, with a strength falling linearly to 0 at `explosionRadius` (radius 0: no falloff).
  // A body farther than the radius is not touched. `upwardsModifier` lowers the explosion centre
  // for the direction only, which lifts bodies.
  void AddExplosionForce(float explosionForce, glm::vec3 explosionPosition, float explosionRadius,
                         float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

  bool IsSleeping() const;
  void WakeUp();

  static void Describe(TypeBuilder<Rigidbody>& t) {
    t.Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend class Collider;

  // Bookkeeping of the physics world (valid while registered).
  PhysicsWorld* world_ = nullptr;     // set while registered with a world
  size_t index_ = 0;                  // position in the world's body list
  Collider* bodyCollider_ = nullptr;  // the collider whose shape the body carries, or null
  bool needsRebuild_ = false;         // re-add the body at the next step (a collider came or went)
  bool inBullet_ = false;
  bool builtKinematic_ = false;
  bool skipsKinematicState_ = false;    // SkipsKinematicState of the body as built
  bool interpolationCurrent_ = false;   // the body's interpolation pose is its pose (then kept so)
  uint64_t builtFilter_ = 0;
  float builtMass_ = 0.0f;
  float builtDrag_ = -1.0f;
  float builtAngularDrag_ = -1.0f;
  int builtGravity_ = -1;         // useGravity as last given to Bullet; -1: not yet
  glm::vec3 lastPosition_{0.0f};  // object pose as Bullet last had it (set, or written back)
  glm::quat lastRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 lastLocalOffset_{0.0f};  // shape centre in the object's space, scaled: body origin = pose * this
  uint64_t lastPoseStamp_ = 0;       // the transform's pose stamp lastPosition_ and lastRotation_ came from

  // Requests waiting for the next step; hasPending_ when any is (most bodies, most steps, have none).
  bool hasPending_ = false;
  bool hasPendingVelocity_ = false;
  bool hasPendingAngularVelocity_ = false;
  glm::vec3 pendingVelocity_{0.0f};
  glm::vec3 pendingAngularVelocity_{0.0f};
  glm::vec3 pendingForce_{0.0f};         // applied over the step
  glm::vec3 pendingAcceleration_{0.0f};  // applied over the step, times the mass
  glm::vec3 pendingImpulse_{0.0f};       // momentum
  glm::vec3 pendingVelocityChange_{0.0f};
  glm::vec3 pendingTorque_{0.0f};
  glm::vec3 pendingAngularImpulse_{0.0f};
  glm::vec3 pendingAngularVelocityChange_{0.0f};

  std::unique_ptr<btRigidBody> body_;
};

}  // namespace engine
