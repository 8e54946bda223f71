/*
 * Calls each module's own registration function in a fixed order, the engine's kinds before the
 * game's. There is no guard here against a second call, so repeating it is harmless only while
 * each function called is itself idempotent.
 */
#include "game/register_all.h"

#include "engine/assets/resources.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "game/actors/actors_components.h"
#include "game/actors/slice_components.h"
#include "game/bundles/bundle_wiring.h"
#include "game/core/core_components.h"
#include "game/level/level_components.h"
#include "game/pools/create_object_pool.h"
#include "game/ui/ui_components.h"

namespace game {

void RegisterAll() {
  engine::Resources::RegisterCoreKinds();
  engine::RegisterPhysicsComponents();
  engine::RegisterRendererComponents();
  game::RegisterCoreComponents();
  game::RegisterPoolComponents();
  game::RegisterBundleWiring();
  game::RegisterLevelComponents();
  game::RegisterActorsComponents();
  game::RegisterSliceComponents();
  game::RegisterUIComponents();
}

}  // namespace game
