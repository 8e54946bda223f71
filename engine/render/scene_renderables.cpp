#include "engine/render/scene_renderables.h"

#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_scene.h"
#include "engine/scene/runtime.h"

namespace engine {

// From the lists the components keep themselves (RenderScene): no walk over the scene.
void CollectRenderables(Runtime& rt, std::vector<Renderable>& out) {
  for (const MeshRenderer* r : rt.Service<RenderScene>().meshRenderers) {
    if (!r->mesh) continue;
    out.push_back({&r->mesh, r->materials.data(), r->materials.size(), r->transform().localToWorldMatrix(),
                   r->gameObject().layer, r->castShadows});
  }
}

void CollectParticleSystems(Runtime& rt, std::vector<const ParticleSystem*>& out) {
  for (const ParticleSystem* p : rt.Service<RenderScene>().particleSystems)
    if (p->particleCount() > 0) out.push_back(p);
}

}  // namespace engine
