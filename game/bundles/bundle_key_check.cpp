/*
 * Takes a candidate offset from the first magic byte and accepts it only if every other magic byte
 * is off by the same amount.
 */
#include "game/bundles/bundle_key_check.h"

#include "engine/bundles/bundle_format.h"

namespace game {

std::optional<uint8_t> OtherKeyOffset(std::span<const uint8_t> descrambled) {
  constexpr size_t kMagicSize = sizeof(engine::bundle_format::kMagic);
  if (descrambled.size() < kMagicSize) return std::nullopt;
  // Scrambled with 0xA7 and descrambled with 0xA5, each byte is off by 0x02.
  const auto offset =
      static_cast<uint8_t>(descrambled[0] ^ static_cast<uint8_t>(engine::bundle_format::kMagic[0]));
  if (offset == 0) return std::nullopt;
  for (size_t i = 1; i < kMagicSize; ++i)
    if ((descrambled[i] ^ static_cast<uint8_t>(engine::bundle_format::kMagic[i])) != offset)
      return std::nullopt;
  return offset;
}

}  // namespace game
