#pragma once
// Telling a bundle file scrambled with another key from a damaged one. The container starts with
// a fixed magic; the scrambling is a XOR with one byte, so bytes scrambled with key A and
// descrambled with key B start with the magic XOR (A ^ B): the same byte off in all four places.
#include <cstdint>
#include <optional>
#include <span>

namespace game {

// The byte (A ^ B, never 0) that the descrambled bytes' magic is off by when they were scrambled
// with another key; none when the magic is right, when the bytes are too short to tell, or when
// no single byte explains them (a damaged file, or not a bundle at all).
std::optional<uint8_t> OtherKeyOffset(std::span<const uint8_t> descrambled);

}  // namespace game
