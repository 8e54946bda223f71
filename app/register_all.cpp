#include "app/register_all.h"

#include "engine/assets/resources.h"
#include "engine/render/renderer.h"
#include "game/core/core_components.h"
#include "game/pools/create_object_pool.h"
#include "game/ui/ui_components.h"

namespace app {

void RegisterAll() {
  engine::Resources::RegisterCoreKinds();
  engine::RegisterRendererComponents();
  game::RegisterCoreComponents();
  game::RegisterPoolComponents();
  game::RegisterUIComponents();
}

}  // namespace app
