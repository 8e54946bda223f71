#include "app/register_all.h"

#include "engine/assets/resources.h"
#include "game/core/core_components.h"

namespace app {

void RegisterAll() {
  engine::Resources::RegisterCoreKinds();
  game::RegisterCoreComponents();
}

}  // namespace app
