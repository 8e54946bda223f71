#include "app/register_all.h"

#include "engine/assets/resources.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/actors/actors_components.h"
#include "game/core/core_components.h"
#include "game/level/level_components.h"

namespace app {

void RegisterAll() {
  engine::Resources::RegisterCoreKinds();
  engine::RegisterPhysicsComponents();
  engine::RegisterRenderComponents();
  game::RegisterCoreComponents();
  game::RegisterLevelComponents();
  game::RegisterActorsComponents();
}

}  // namespace app
