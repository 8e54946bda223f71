/*
 * Registers the physics components with the global component registry under their string names,
 * after the render components, so that one call covers both sets.
 */
#include "engine/physics/box_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/render.h"

namespace engine {

void RegisterPhysicsComponents() {
  RegisterRenderComponents();  // mesh colliders read the MeshRenderer's mesh
  ComponentRegistry& registry = ComponentRegistry::Global();
  registry.Register<Rigidbody>("Rigidbody");
  registry.Register<BoxCollider>("BoxCollider");
  registry.Register<MeshCollider>("MeshCollider");
}

}  // namespace engine
