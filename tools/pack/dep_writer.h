#pragma once
// Writes "dep.all" in either form the game reads: text ("ABDT", one field per line) or binary
// ("ABDB", full names in a shared name table). Records are written in the order given.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "game/bundles/asset_bundle_data.h"

namespace pack {

// A record the chosen form cannot hold (a line break inside a text field, an empty debug name,
// which the text form reads as the end of the file).
class DepWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<uint8_t> WriteDepText(std::span<const game::AssetBundleData> records);
std::vector<uint8_t> WriteDepBinary(std::span<const game::AssetBundleData> records);

}  // namespace pack
