#pragma once
// An asset stored as plain bytes (kind "bytes"): data a game reads itself.
#include <cstdint>
#include <vector>

#include "engine/serial/asset.h"

namespace engine {

class BytesAsset final : public Asset {
 public:
  std::vector<uint8_t> bytes;
};

}  // namespace engine
