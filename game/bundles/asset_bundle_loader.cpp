#include "game/bundles/asset_bundle_loader.h"

#include "engine/scene/runtime.h"
#include "game/bundles/asset_bundle_manager.h"

namespace game {

AssetBundleLoader::AssetBundleLoader() : _id(engine::Runtime::Current().Service<IdCounter>().idCounter++) {}

void AssetBundleLoader::prority(int32_t value) {
  if (value == _prority) return;
  _prority = value;
  RefreshPrority();
}

void AssetBundleLoader::RefreshPrority() {
  // Iterative, depth first: only loaders whose priority is raised are descended into, so every
  // step raises a priority and the walk ends even over a dependency loop.
  std::vector<AssetBundleLoader*> stack{this};
  while (!stack.empty()) {
    AssetBundleLoader* at = stack.back();
    stack.pop_back();
    if (!at->depLoaders) continue;
    for (auto it = at->depLoaders->rbegin(); it != at->depLoaders->rend(); ++it) {
      AssetBundleLoader* dep = it->get();
      if (dep->_prority < at->_prority) {
        dep->_prority = at->_prority;
        stack.push_back(dep);
      }
    }
  }
}

int AssetBundleLoader::CompareTo(const AssetBundleLoader& other) const {
  if (_prority != other._prority) return _prority > other._prority ? -1 : 1;
  return _id < other._id ? -1 : (_id > other._id ? 1 : 0);
}

void AssetBundleLoader::Start() {
  _id = engine::Runtime::Current().Service<IdCounter>().idCounter++;
}

bool AssetBundleLoader::isComplete() const {
  return state == LoadState::State_Error || state == LoadState::State_Complete;
}

void AssetBundleLoader::FireEvent() {
  if (!onComplete) return;
  LoadAssetCompleteHandler handlers = std::move(onComplete);
  onComplete = nullptr;
  handlers(bundleInfo);
}

void AssetBundleLoader::Complete() {
  auto self = shared_from_this();  // a handler may drop the manager's hold on this loader
  FireEvent();
  if (AssetBundleManager* manager = bundleManager.Get()) manager->LoadComplete(self);
}

void AssetBundleLoader::Error() {
  auto self = shared_from_this();
  FireEvent();
  if (AssetBundleManager* manager = bundleManager.Get()) manager->LoadError(self);
}

}  // namespace game
