/*
 * Registers the render library's asset kinds and component types. The kinds sit behind a
 * function-local static, so they are registered on the first call alone and before the components,
 * while the component registrations run on every call.
 */
#include "engine/assets/resources.h"
#include "engine/render/gltf_loader.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render.h"
#include "engine/render/stain_field.h"
#include "engine/render/sweep_trail.h"

namespace engine {

void RegisterRenderComponents() {
  static const bool done = [] {
    Resources::RegisterCoreKinds();  // keeps the untyped order: templates, configs, materials, then meshes
    RegisterMeshKind();
    return true;
  }();
  (void)done;
  ComponentRegistry& registry = ComponentRegistry::Global();
  registry.Register<MeshRenderer>("MeshRenderer");
  registry.Register<ParticleSystem>("ParticleSystem");
  registry.Register<StainField>("StainField");
  registry.Register<SweepTrail>("SweepTrail");
}

}  // namespace engine
