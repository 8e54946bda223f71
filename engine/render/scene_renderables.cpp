#include "engine/render/scene_renderables.h"

#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/scene/runtime.h"

namespace engine {

// The found components go through one kept list per kind, so a drawn frame allocates nothing
// once the lists have grown to the scene's size.
void CollectRenderables(Runtime& rt, std::vector<Renderable>& out) {
  thread_local std::vector<MeshRenderer*> found;
  found.clear();
  rt.FindObjectsOfType(found);
  for (const MeshRenderer* r : found) {
    if (!r->enabled() || !r->mesh) continue;
    out.push_back({&r->mesh, r->materials.data(), r->materials.size(), r->transform().localToWorldMatrix(),
                   r->gameObject().layer});
  }
}

void CollectParticleSystems(Runtime& rt, std::vector<const ParticleSystem*>& out) {
  thread_local std::vector<ParticleSystem*> found;
  found.clear();
  rt.FindObjectsOfType(found);
  for (const ParticleSystem* p : found)
    if (p->enabled() && p->particleCount() > 0) out.push_back(p);
}

}  // namespace engine
