#pragma once
// The loader made for a bundle without a record: every start reports the failure.
#include "game/bundles/asset_bundle_loader.h"

namespace game {

class MissAssetBundleLoader : public AssetBundleLoader {
 public:
  void Start() override { AssetBundleLoader::Error(); }
};

}  // namespace game
