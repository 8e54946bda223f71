/*
 * Turns RGBA8 pixels into a baked byte form and back. The reader goes through the header front to
 * back, stops at the first field that is wrong, and copies pixels only once the size the header
 * gives agrees with the bytes after it. The writer lays down the same fields in the same order and
 * puts the sides to the same size check, so what it writes can be read back.
 */
#include "engine/render/baked_image.h"

#include "engine/io/package.h"

#include <cstring>
#include <stdexcept>

namespace engine {
namespace {

constexpr char kImageMagic[4] = {'K', 'I', 'M', 'G'};

// Built byte by byte, so neither alignment nor the machine's byte order matters. Does no bounds
// check: the caller must know that at + 3 lies inside the span.
uint32_t ImageU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutImageU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Zero stands for a format the reader does not know, which it turns into an error.
uint32_t BytesPerPixel(uint32_t format) {
  return format == static_cast<uint32_t>(BakedPixelFormat::Rgba8) ? 4u : 0u;
}

}  // namespace

std::optional<BakedImage> ReadBakedImage(std::span<const uint8_t> bytes, std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<BakedImage> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Must come first: the magic test and the header reads below index the first 20 bytes unchecked.
  if (bytes.size() < kBakedImageHeaderSize)
    return fail("not a baked image: " + std::to_string(bytes.size()) + " bytes, shorter than its " +
                std::to_string(kBakedImageHeaderSize) + "-byte header");
  if (std::memcmp(bytes.data(), kImageMagic, 4) != 0) {
    const bool png = bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    return fail(png ? "a PNG file, not a baked image (kestrum-pack converts PNG sprites)"
                    : "not a baked image: wrong magic (bytes 0-3)");
  }
  const uint32_t version = ImageU32(bytes, 4);
  if (version != kBakedImageVersion)
    return fail("baked image version " + std::to_string(version) + " (byte 4), this game reads version " +
                std::to_string(kBakedImageVersion));
  const uint32_t width = ImageU32(bytes, 8), height = ImageU32(bytes, 12), format = ImageU32(bytes, 16);
  if (const std::string problem = BakedImageSizeProblem(width, height); !problem.empty())
    return fail(problem + " (bytes 8-15)");
  const uint32_t bpp = BytesPerPixel(format);
  if (bpp == 0) return fail("unknown pixel format " + std::to_string(format) + " (byte 16)");
  // Both sides are capped, so the product fits 64 bits with room to spare.
  const uint64_t pixelBytes = uint64_t{width} * height * bpp;
  // Cannot wrap, as the size is at least the header's by now. The match is exact, so a 2 x 2 image
  // needs 16 bytes here, a 36-byte file, and trailing bytes are refused just like missing ones.
  const uint64_t present = bytes.size() - kBakedImageHeaderSize;
  if (present != pixelBytes)
    return fail("a " + std::to_string(width) + " x " + std::to_string(height) + " image needs " +
                std::to_string(pixelBytes) + " bytes of pixels after the header, the file holds " +
                std::to_string(present));
  BakedImage image;
  image.width = width;
  image.height = height;
  image.format = static_cast<BakedPixelFormat>(format);
  image.pixels.assign(bytes.begin() + kBakedImageHeaderSize, bytes.end());
  return image;
}

std::string BakedImageSizeProblem(uint64_t width, uint64_t height) {
  const std::string size = "image size " + std::to_string(width) + " x " + std::to_string(height);
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
    return size + " is outside 1 .. " + std::to_string(kMaxImageSide);
  // The side limits above keep this product within 8192 * 8192 * 4, so it cannot overflow even
  // though the arguments are 64-bit.
  const uint64_t bytes = kBakedImageHeaderSize + width * height * 4;
  if (bytes > kMaxEntryBytes)
    return size + " needs " + std::to_string(bytes) + " bytes, more than the " + std::to_string(kMaxEntryBytes) +
           " a package entry may hold";
  return {};
}

std::vector<uint8_t> WriteBakedImage(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  if (const std::string problem = BakedImageSizeProblem(width, height); !problem.empty())
    throw std::invalid_argument(problem);
  if (rgba.size() != uint64_t{width} * height * 4)
    throw std::invalid_argument("pixel count does not match the image size");
  std::vector<uint8_t> out;
  out.reserve(kBakedImageHeaderSize + rgba.size());
  for (char c : kImageMagic) out.push_back(static_cast<uint8_t>(c));
  PutImageU32(out, kBakedImageVersion);
  PutImageU32(out, width);
  PutImageU32(out, height);
  PutImageU32(out, static_cast<uint32_t>(BakedPixelFormat::Rgba8));
  out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

}  // namespace engine
