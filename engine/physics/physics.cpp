/*
 * Forwards static calls to the current runtime's PhysicsWorld. Layers are checked here because the
 * world uses them unchecked as array index and shift count.
 */
#include "engine/physics/physics.h"

#include <string>

#include "engine/log/log.h"
#include "engine/physics/physics_world.h"

namespace engine {
namespace {

bool ValidLayers(int layer1, int layer2, const char* what) {
  if (layer1 >= 0 && layer1 <= 31 && layer2 >= 0 && layer2 <= 31) return true;
  Log::Error(std::string("Physics.") + what + ": layers must be 0 to 31, got " + std::to_string(layer1) +
             " and " + std::to_string(layer2));
  return false;
}

}  // namespace

// Changes the matrix only; objects already in Bullet get their new mask at the next step, when
// their stored filter no longer matches.
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  if (!ValidLayers(layer1, layer2, "IgnoreLayerCollision")) return;
  Runtime::Current().Service<PhysicsWorld>().IgnoreLayerCollision(layer1, layer2, ignore);
}

// A refused layer answers false, the same as a pair that collides.
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
  if (!ValidLayers(layer1, layer2, "GetIgnoreLayerCollision")) return false;
  return Runtime::Current().Service<PhysicsWorld>().GetIgnoreLayerCollision(layer1, layer2);
}

glm::vec3 Physics::gravity() {
  return Runtime::Current().Service<PhysicsWorld>().gravity();
}

void Physics::SetGravity(glm::vec3 gravity) {
  Runtime::Current().Service<PhysicsWorld>().SetGravity(gravity);
}

}  // namespace engine
