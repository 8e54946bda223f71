#include "app/register_all.h"

#include "engine/assets/resources.h"
#include "engine/render/renderer.h"

namespace app {

void RegisterAll() {
  engine::Resources::RegisterCoreKinds();
  engine::RegisterRendererComponents();
}

}  // namespace app
