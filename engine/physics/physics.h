#pragma once
// Static helpers of the physics world of the current runtime: the layer collision matrix and
// gravity. Engine layers 0 to 31 collide with every layer unless told otherwise.
#include <glm/vec3.hpp>

namespace engine {

class Physics {
 public:
  // Layers outside 0..31 are refused with an error in the log.
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  static glm::vec3 gravity();
  static void SetGravity(glm::vec3 gravity);
};

// Registers Rigidbody, BoxCollider and MeshCollider with the component registry (idempotent).
void RegisterPhysicsComponents();

}  // namespace engine
