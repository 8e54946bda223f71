#pragma once
// How a bundle was exported. Only carried and printed: nothing branches on it, and values outside
// the named ones come from the file and are kept as they are.
#include <cstdint>
#include <string>

namespace game {

enum class AssetBundleExportType : int32_t {
  Asset = 1,
  Root = 2,
  RootAsset = 3,  // Root + Asset
  Standalone = 4,
};

// The name of a known value, or its decimal value ("5") for any other.
std::string ExportTypeName(AssetBundleExportType type);

}  // namespace game
