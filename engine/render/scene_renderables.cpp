#include "engine/render/scene_renderables.h"

#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/scene/runtime.h"

namespace engine {

// The runtime answers finds with a fresh list, one small allocation per kind and drawn frame;
// headless runs use the null renderer, which never asks.
void CollectRenderables(Runtime& rt, std::vector<Renderable>& out) {
  for (const MeshRenderer* r : rt.FindObjectsOfType<MeshRenderer>()) {
    if (!r->enabled() || !r->mesh) continue;
    out.push_back({&r->mesh, r->materials.data(), r->materials.size(), r->transform().localToWorldMatrix(),
                   r->gameObject().layer});
  }
}

void CollectParticleSystems(Runtime& rt, std::vector<const ParticleSystem*>& out) {
  for (const ParticleSystem* p : rt.FindObjectsOfType<ParticleSystem>())
    if (p->enabled() && p->particleCount() > 0) out.push_back(p);
}

}  // namespace engine
