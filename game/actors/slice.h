#pragma once
// The cutter rig's projectile: flies along world forward at 20 units per second, whatever hits it.
// The projectile template carries a rigid body, a mesh collider and the tag "Slice"; the rig's
// routine adds this component to every copy it launches.
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"

namespace game {

class Slice final : public engine::Component {
 public:
  static constexpr float Speed = 20.0f;  // units per second along world +z

  static void Describe(engine::TypeBuilder<Slice>&) {}

 protected:
  void Start() override;
  void FixedUpdate() override;

 private:
  engine::Handle<engine::Rigidbody> right;            // the projectile's own body, found at start
  engine::Handle<engine::MeshCollider> meshCollider;  // its own mesh collider, made convex at start
};

}  // namespace game
