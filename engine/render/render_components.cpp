#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace engine {

void RegisterRendererComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<Camera>("Camera");
  registry.Register<Light>("Light");
  RegisterTextureKind();
}

}  // namespace engine
