#pragma once
// The loader made for a bundle without a record: every start reports the failure.
#include <string>

#include "game/bundles/asset_bundle_loader.h"

namespace game {

class MissAssetBundleLoader : public AssetBundleLoader {
 public:
  void Start() override { AssetBundleLoader::Error(); }

  // What was asked for, for the failure's message: the bundle file name, and the load path when
  // the request came with one (a dependency comes by file name alone).
  std::string requestedName;
  std::string requestedPath;
};

}  // namespace game
