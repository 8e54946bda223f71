#pragma once
// One bundle's entry of the dependency file "dep.all".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/bundles/asset_bundle_export_type.h"

namespace game {

struct AssetBundleData {
  std::string shortName;  // lower case: the lower-cased load path a caller may pass to Load
  std::string fullName;   // the bundle's file name in the package's bundle folder; the record's key
  std::string hash;       // written by the bundle tool; kept, not interpreted
  std::string debugName;  // readable name, printed when the bundle is unloaded
  AssetBundleExportType compositeType = AssetBundleExportType::Asset;
  std::vector<std::string> dependencies;  // full names, in file order
  bool isAnalyzed = false;                // set once Analyze has resolved this record
  // The records of `dependencies`, same order; absent until Analyze has run. Weak, because two
  // records may depend on each other and records are shared with loaders and bundle records:
  // an empty slot is a dependency without a record.
  std::optional<std::vector<std::weak_ptr<AssetBundleData>>> dependList;
};

}  // namespace game
