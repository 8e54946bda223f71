#include "game/bundles/mobile_asset_bundle_loader.h"

#include <filesystem>
#include <unordered_map>

#include "engine/log/log.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/bundles/asset_bundle_path_resolver.h"
#include "game/bundles/bundle_key_check.h"
#include "game/bundles/run_time_encrypt.h"

namespace game {
namespace {

// The chain "a -> b -> a" when `name` can be reached again from its own dependencies in the
// records of `reader`; empty otherwise. Depth first with an explicit stack (hostile files may
// hold long chains); every record is visited once.
std::string FindCycle(const AssetBundleDataReader& reader, const AssetBundleData& start) {
  std::unordered_map<std::string_view, std::string_view> cameFrom;  // record -> the one that led to it
  std::vector<std::string_view> stack;
  for (const std::string& dep : start.dependencies) {
    if (cameFrom.try_emplace(dep, start.fullName).second) stack.push_back(dep);
  }
  while (!stack.empty()) {
    const std::string_view at = stack.back();
    stack.pop_back();
    if (at == start.fullName) {
      std::vector<std::string_view> chain{at};
      for (std::string_view step = cameFrom.at(at); step != start.fullName; step = cameFrom.at(step))
        chain.push_back(step);
      std::string text(start.fullName);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) text += " -> " + std::string(*it);
      return text;
    }
    std::shared_ptr<AssetBundleData> record = reader.GetAssetBundleInfo(at);
    if (!record) continue;
    for (const std::string& dep : record->dependencies)
      if (cameFrom.try_emplace(dep, record->fullName).second) stack.push_back(dep);
  }
  return {};
}

}  // namespace

bool MobileAssetBundleLoader::FailsBeforeLoading() {
  if (!AssetBundlePathResolver::IsInsideBundleFolder(bundleName)) {
    engine::Log::Error("Refused bundle \"" + bundleName +
                       "\" of dep.all: its name would leave the bundle folder");
    return true;
  }
  AssetBundleManager* manager = bundleManager.Get();
  if (manager && manager->depInfoReader() && bundleData) {
    const std::string cycle = FindCycle(*manager->depInfoReader(), *bundleData);
    if (!cycle.empty()) {
      engine::Log::Error("Dependency cycle in dep.all: " + cycle + "; the bundles of the cycle cannot load");
      return true;
    }
  }
  return false;
}

void MobileAssetBundleLoader::Start() {
  if (_hasError) {
    state = LoadState::State_Error;
    Error();
    return;
  }
  switch (state) {
    case LoadState::State_Complete:
      Complete();
      break;
    case LoadState::State_Error:
      Error();
      break;
    case LoadState::State_Loading:
      break;  // the handlers added will be called when the load ends
    case LoadState::State_None:
      state = LoadState::State_Loading;
      LoadDepends();
      break;
  }
}

void MobileAssetBundleLoader::LoadDepends() {
  AssetBundleManager* manager = bundleManager.Get();
  if (!manager) return;
  auto self = std::static_pointer_cast<MobileAssetBundleLoader>(shared_from_this());
  if (!depLoaders) {
    // Checked once, before any dependency is asked for: a refused name or a cycle fails this
    // load (and, when the others of the cycle start, theirs) instead of waiting for ever.
    if (FailsBeforeLoading()) {
      Error();
      return;
    }
    std::vector<std::shared_ptr<AssetBundleLoader>> loaders;
    if (bundleData) {
      for (const std::string& name : bundleData->dependencies)
        loaders.push_back(manager->CreateLoader(name, {}));
    }
    depLoaders = std::move(loaders);
    RefreshPrority();
  }
  _currentLoadingDepCount = 0;
  _startingDeps = true;
  const std::vector<std::shared_ptr<AssetBundleLoader>> deps = *depLoaders;
  for (const std::shared_ptr<AssetBundleLoader>& dep : deps) {
    if (dep->isComplete()) continue;
    ++_currentLoadingDepCount;
    // Weak: a dependency abandoned by RemoveAll keeps its handlers, and must not keep this alive.
    std::weak_ptr<MobileAssetBundleLoader> weak = self;
    dep->onComplete += LoadAssetCompleteHandler([weak](const std::shared_ptr<AssetBundleInfo>& abi) {
      if (auto loader = weak.lock()) loader->OnDepComplete(abi);
    });
    dep->Start();
  }
  _startingDeps = false;
  CheckDepComplete();
}

void MobileAssetBundleLoader::OnDepComplete(const std::shared_ptr<AssetBundleInfo>&) {
  --_currentLoadingDepCount;
  // A dependency that reports inside its own start only counts off: this loader is queued once,
  // after all of them have been started.
  if (!_startingDeps) CheckDepComplete();
}

void MobileAssetBundleLoader::CheckDepComplete() {
  if (_currentLoadingDepCount != 0) return;
  if (AssetBundleManager* manager = bundleManager.Get()) manager->Enqueue(shared_from_this());
}

void MobileAssetBundleLoader::LoadBundle() {
  AssetBundleManager* manager = bundleManager.Get();
  if (!manager) return;
  std::error_code ec;
  if (!_assetBundleCachedFile.empty() && std::filesystem::exists(_assetBundleCachedFile, ec)) {
    manager->StartLoaderRoutine(LoadFromCachedFile());
    return;
  }
  _assetBundleSourceFile = manager->pathResolver->GetBundleSourceFile(bundleName, true);
  manager->StartLoaderRoutine(LoadFromPackage());
}

engine::Routine MobileAssetBundleLoader::LoadFromPackage() {
  return ReadBundle(std::static_pointer_cast<MobileAssetBundleLoader>(shared_from_this()),
                    _assetBundleSourceFile);
}

engine::Routine MobileAssetBundleLoader::LoadFromCachedFile() {
  AssetBundleManager* manager = bundleManager.Get();
  std::string location =
      manager ? manager->pathResolver->GetBundleSourceFile(bundleName, false) : std::string();
  return ReadBundle(std::static_pointer_cast<MobileAssetBundleLoader>(shared_from_this()),
                    std::move(location));
}

engine::Routine MobileAssetBundleLoader::ReadBundle(std::shared_ptr<MobileAssetBundleLoader> self,
                                                    std::string location) {
  if (self->state == LoadState::State_Error) co_return;
  std::shared_ptr<engine::WebRequest> www = engine::WebRequest::Get(location);
  self->_loadAssetBundleWww = www;
  // Awaited as a named object: GCC 12 destroys a temporary awaited by value twice.
  engine::WaitRequest wait{www};
  co_await wait;
  if (!www->error().empty()) {
    self->Error();
    engine::Log::Error("_loadAssetBundleWww error:" + location + " (" + www->error() + ")");
  } else {
    // Taken from the request and descrambled in place: the one copy of the file that the engine
    // bundle then keeps, never a second one beside it.
    std::vector<uint8_t> bytes = www->TakeBytes();
    RunTimeEncrypt::EncyptOrDesAssetBunlde(bytes);
    const std::optional<uint8_t> otherKey = OtherKeyOffset(bytes);
    std::string why;
    self->_bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes), &why);
    if (!self->_bundle) {
      if (AssetBundleManager* manager = self->bundleManager.Get())
        manager->ReportUnreadableBundle(*self, location, why, otherKey.has_value());
    }
    self->Complete();
  }
  self->_loadAssetBundleWww = nullptr;
}

void MobileAssetBundleLoader::Complete() {
  if (!bundleInfo) {
    AssetBundleManager* manager = bundleManager.Get();
    if (!manager) return;
    state = LoadState::State_Complete;
    bundleInfo = manager->CreateBundleInfo(shared_from_this(), nullptr, _bundle);
    bundleInfo->isReady(true);
    std::weak_ptr<MobileAssetBundleLoader> weak =
        std::static_pointer_cast<MobileAssetBundleLoader>(shared_from_this());
    bundleInfo->onUnloaded = OnUnloadedHandler([weak](AssetBundleInfo& abi) {
      if (auto loader = weak.lock()) loader->OnBundleUnload(abi);
    });
    if (depLoaders)
      for (const std::shared_ptr<AssetBundleLoader>& dep : *depLoaders)
        bundleInfo->AddDependency(dep->bundleInfo);
    _bundle = nullptr;
  }
  AssetBundleLoader::Complete();
}

void MobileAssetBundleLoader::Error() {
  _hasError = true;
  state = LoadState::State_Error;
  bundleInfo = nullptr;
  AssetBundleLoader::Error();
}

void MobileAssetBundleLoader::OnBundleUnload(AssetBundleInfo&) {
  bundleInfo = nullptr;
  state = LoadState::State_None;
  prority(0);
}

}  // namespace game
