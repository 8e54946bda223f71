/*
 * Makes textures from baked image bytes or raw RGBA pixels, and registers the loader for the asset
 * system. The two factories treat bad input differently: FromBaked throws, while FromPixels
 * returns a texture with no pixels and size 0 by 0.
 */
#include "engine/render/texture.h"

#include <atomic>

#include "engine/render/baked_image.h"

namespace engine {

uint64_t Texture::NextSerial() {
  static std::atomic<uint64_t> next{1};
  // The atomic increment keeps serials distinct when several threads make textures; counting
  // starts at 1.
  return next++;
}

std::shared_ptr<Texture> Texture::FromBaked(std::string_view file, std::span<const uint8_t> bytes) {
  std::string error;
  std::optional<BakedImage> image = ReadBakedImage(bytes, &error);
  if (!image) throw LoadError(std::string(file) + ": " + error);
  auto t = std::make_shared<Texture>();
  t->path = std::string(file);
  t->width = static_cast<int>(image->width);
  t->height = static_cast<int>(image->height);
  t->pixels = std::move(image->pixels);
  return t;
}

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, std::span<const uint8_t> rgba) {
  auto t = std::make_shared<Texture>();
  // The byte count must match exactly: 2 by 3 pixels need 24. Signs are checked first, because a
  // negative size would turn huge as size_t.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return t;  // an empty texture draws as white
  t->width = width;
  t->height = height;
  t->pixels.assign(rgba.begin(), rgba.end());
  return t;
}

void RegisterTextureKind() {
  if (AssetKinds::Find(typeid(Texture))) return;
  AssetKinds::Register({"texture",
                        typeid(Texture),
                        {"", ".png"},
                        [](std::string_view file, std::span<const uint8_t> bytes, AssetSource&) {
                          return std::static_pointer_cast<Asset>(Texture::FromBaked(file, bytes));
                        }});
}

}  // namespace engine
