#pragma once
// The pixel form kestrum-pack turns PNG sprites into, so the game decodes no image format. All
// numbers little-endian:
//
//   0  "KIMG"           magic
//   4  u32 version      1
//   8  u32 width        1 .. kMaxImageSide
//  12  u32 height       1 .. kMaxImageSide
//  16  u32 format       1: RGBA8, straight alpha
//  20  pixels           width * height * bytes per pixel, top row first; nothing follows them
//
// The sides are capped so a damaged header can never ask for more than 256 MiB, and the pixel
// count is checked against the bytes actually present before anything is allocated.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

enum class BakedPixelFormat : uint32_t { Rgba8 = 1 };

struct BakedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  BakedPixelFormat format = BakedPixelFormat::Rgba8;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

inline constexpr uint32_t kBakedImageVersion = 1;
inline constexpr uint32_t kMaxImageSide = 8192;
inline constexpr size_t kBakedImageHeaderSize = 20;

// Empty when an RGBA8 image of these sides can be baked, stored in a package and read back by the
// game: sides of 1 .. kMaxImageSide and a file within a package entry's cap (so 8192 x 8192 is
// refused: its pixels alone fill the cap). Otherwise what is wrong. The pack tool and the game ask
// the same question.
std::string BakedImageSizeProblem(uint64_t width, uint64_t height);

// Reads the form; none, with what is wrong (byte offsets where it helps) in `error`, when the
// bytes are not a sound baked image. A pure function over bytes: it never reads past the span.
std::optional<BakedImage> ReadBakedImage(std::span<const uint8_t> bytes, std::string* error);

// Writes RGBA8 pixels in the form; throws std::invalid_argument when the sides are out of range
// or the pixel count does not match them.
std::vector<uint8_t> WriteBakedImage(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

}  // namespace engine
