/*
 * Registers a hook that fetches or creates the bundle manager and passes it the game
 * initialisation as its callback.
 */
#include "game/bundles/bundle_wiring.h"

#include "game/bundles/asset_bundle_manager.h"
#include "game/core/world_hooks.h"

namespace game {

void RegisterBundleWiring() {
  WorldHooks::AddWiring("bundles", [](WorldHooks& h) {
    h.StartBundles = [](WorldHooks::Step gameInit) { AssetBundleManager::Instance()->Init(std::move(gameInit)); };
  });
}

}  // namespace game
