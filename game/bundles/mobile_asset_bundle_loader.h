#pragma once
// The loader of every bundle that has a record: starts its dependencies, waits until each has
// reported, queues itself, then reads its file from the package, descrambles it and has the
// engine load it from memory.
#include <memory>
#include <string>

#include "engine/bundles/asset_bundle.h"
#include "engine/io/web_request.h"
#include "engine/routine/routine.h"
#include "game/bundles/asset_bundle_loader.h"

namespace game {

class MobileAssetBundleLoader : public AssetBundleLoader {
 public:
  void Start() override;
  void LoadBundle() override;
  void Complete() override;
  void Error() override;

  virtual engine::Routine LoadFromCachedFile();
  virtual engine::Routine LoadFromPackage();

  void LoadDepends();
  void OnDepComplete(const std::shared_ptr<AssetBundleInfo>& abi);
  void CheckDepComplete();
  void OnBundleUnload(AssetBundleInfo& abi);

  int32_t _currentLoadingDepCount = 0;                      // dependencies started that have not reported
  std::shared_ptr<engine::AssetBundle> _bundle;             // just loaded, until the record takes it
  bool _hasError = false;                                   // set by the first error: the loader stays failed
  std::string _assetBundleCachedFile;                       // never set: bundles are read from the package
  std::string _assetBundleSourceFile;                       // where the bundle is read from
  std::shared_ptr<engine::WebRequest> _loadAssetBundleWww;  // the request in flight

 private:
  // The routines hold the loader: a handler that drops every loader (RemoveAll) while one of
  // them runs must not free it under the routine.
  static engine::Routine ReadBundle(std::shared_ptr<MobileAssetBundleLoader> self, std::string location);
  bool FailsBeforeLoading();
  bool _startingDeps = false;  // true while LoadDepends starts dependencies: reports only count down
};

}  // namespace game
