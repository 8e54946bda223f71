/*
 * Gathers the registration calls of the engine and the game behind one function, so callers need
 * not list them.
 */
#include "app/register_all.h"

#include "engine/assets/resources.h"
#include "game/bundles/bundle_wiring.h"
#include "game/core/core_components.h"
#include "game/pools/create_object_pool.h"

namespace app {

void RegisterAll() {
  engine::Resources::RegisterCoreKinds();
  game::RegisterCoreComponents();
  game::RegisterPoolComponents();
  game::RegisterBundleWiring();
}

}  // namespace app
