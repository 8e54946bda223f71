#pragma once
// The binary form of "dep.all" ("ABDB"): little-endian 32-bit integers, strings with a 7-bit
// length prefix, full names kept once in a name table and referred to by index.
#include "game/bundles/asset_bundle_data_reader.h"

namespace game {

class AssetBundleDataBinaryReader : public AssetBundleDataReader {
 public:
  void Read(MemoryStream& stream) override;
};

}  // namespace game
