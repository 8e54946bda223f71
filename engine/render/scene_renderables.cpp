#include "engine/render/scene_renderables.h"

#include <algorithm>

#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_scene.h"
#include "engine/scene/runtime.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {

// Asks for the memory of `size` bytes at `p` ahead of its use.
void Prefetch(const void* p, size_t size) {
  const char* c = static_cast<const char*>(p);
  for (size_t at = 0; at < size; at += 64) __builtin_prefetch(c + at);
}

}  // namespace

// From the lists the components keep themselves (RenderScene): no walk over the scene. The
// renderers and their objects lie all over the heap, and the frame just drawn (a software
// rasteriser's above all) has pushed them out of the caches: each one's memory is asked for a
// few renderers ahead, its object's a little later (the renderer says where that is), so the
// waits overlap instead of following one another.
void CollectRenderables(Runtime& rt, std::vector<Renderable>& out) {
  const std::vector<MeshRenderer*>& list = rt.Service<RenderScene>().meshRenderers;
  constexpr size_t kRendererAhead = 8, kObjectAhead = 4;
  const size_t n = list.size();
  for (size_t i = 0; i < std::min(n, kRendererAhead); ++i) Prefetch(list[i], sizeof(MeshRenderer));
  for (size_t i = 0; i < n; ++i) {
    if (i + kRendererAhead < n) Prefetch(list[i + kRendererAhead], sizeof(MeshRenderer));
    if (i + kObjectAhead < n) {
      const SceneObject& o = list[i + kObjectAhead]->gameObject();
      Prefetch(&o.layer, sizeof(int));
      Prefetch(&o.transform(), sizeof(Transform));
    }
    const MeshRenderer* r = list[i];
    if (!r->mesh) continue;
    // What the queue reads next of it: the mesh's bounds and lists, the material slots.
    Prefetch(r->mesh.get(), std::min<size_t>(sizeof(Mesh), 256));
    if (!r->materials.empty()) Prefetch(r->materials.data(), sizeof(r->materials[0]) * r->materials.size());
    out.push_back({&r->mesh, r->materials.data(), r->materials.size(), r->transform().localToWorldMatrix(),
                   r->gameObject().layer, r->castShadows});
  }
}

void CollectParticleSystems(Runtime& rt, std::vector<const ParticleSystem*>& out) {
  for (const ParticleSystem* p : rt.Service<RenderScene>().particleSystems)
    if (p->particleCount() > 0) out.push_back(p);
}

}  // namespace engine
