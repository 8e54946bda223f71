#pragma once
// SHA-1 as lower-case hexadecimal text: how bundle files are named after their load paths.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/bundles/memory_stream.h"

namespace game {

class HashUtil {
 public:
  static std::string Get(std::string_view s);  // over the UTF-8 bytes of s
  static std::string Get(std::span<const uint8_t> data);
  static std::string Get(MemoryStream& fs);                        // from the position to the end; closes fs
  static std::string ToHexString(std::span<const uint8_t> bytes);  // empty bytes give ""
};

}  // namespace game
