#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace engine {

void RegisterRendererComponents() {
  // Meshes, mesh renderers and particle systems first: the untyped resource order puts the
  // engine's core kinds, then meshes, before textures.
  RegisterRenderComponents();
  auto& registry = ComponentRegistry::Global();
  registry.Register<Camera>("Camera");
  registry.Register<Light>("Light");
  RegisterTextureKind();
}

}  // namespace engine
