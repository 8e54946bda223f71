#include "engine/render/texture.h"

#include <atomic>
#include <climits>
#include <cstring>

#include <stb_image.h>

namespace engine {

uint64_t Texture::NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

std::shared_ptr<Texture> Texture::Decode(std::string_view file, std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
    throw LoadError(std::string(file) + ": not an image (" + std::to_string(bytes.size()) + " bytes)");
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!data) throw LoadError(std::string(file) + ": not a PNG or JPEG image (" + stbi_failure_reason() + ")");
  auto t = std::make_shared<Texture>();
  t->path = std::string(file);
  t->width = w;
  t->height = h;
  t->pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(data);
  return t;
}

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, std::span<const uint8_t> rgba) {
  auto t = std::make_shared<Texture>();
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
                        {"", ".png", ".jpg"},
                        [](std::string_view file, std::span<const uint8_t> bytes, AssetSource&) {
                          return std::static_pointer_cast<Asset>(Texture::Decode(file, bytes));
                        }});
}

}  // namespace engine
