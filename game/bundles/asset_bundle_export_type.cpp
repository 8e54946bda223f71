/*
 * Turns an export type into text; the switch has no default, so an unnamed value such as 7 drops
 * past it and becomes "7".
 */
#include "game/bundles/asset_bundle_export_type.h"

namespace game {

std::string ExportTypeName(AssetBundleExportType type) {
  switch (type) {
    case AssetBundleExportType::Asset:
      return "Asset";
    case AssetBundleExportType::Root:
      return "Root";
    case AssetBundleExportType::RootAsset:
      return "RootAsset";
    case AssetBundleExportType::Standalone:
      return "Standalone";
  }
  return std::to_string(static_cast<int32_t>(type));
}

}  // namespace game
