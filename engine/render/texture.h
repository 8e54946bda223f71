#pragma once
// A texture: RGBA8 pixels kept on the CPU side, uploaded by the renderer when it first draws
// with it (and again after `version` moves). Loaded from the baked pixel form kestrum-pack makes
// of PNG sprites (the game decodes no image format), or made from pixels at run time (the UI's
// font atlases). Rows run top to bottom, so texture coordinate
// (0, 0) is the image's top-left corner, as in glTF.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/serial/asset.h"

namespace engine {

class Texture final : public Asset {
 public:
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, RGBA, top row first
  bool mipmaps = true;          // smooth when minified; off for pixel-exact UI images and text
  bool repeat = true;    // tiles beyond [0, 1]; off for UI images and atlases (no bleeding at the edges)
  uint64_t version = 0;  // advanced by every change of the pixels
  // Unique per texture ever made in the process: the renderer's GPU copies are keyed by it, so
  // a new texture that happens to reuse a freed one's address is never drawn with the old pixels.
  const uint64_t serial = NextSerial();

  // Reads the baked pixel form; throws LoadError naming `file` and what is wrong when the bytes
  // are not a sound baked image.
  static std::shared_ptr<Texture> FromBaked(std::string_view file, std::span<const uint8_t> bytes);
  // A texture from RGBA pixels (width * height * 4 bytes).
  static std::shared_ptr<Texture> FromPixels(int width, int height, std::span<const uint8_t> rgba);
  void MarkChanged() { ++version; }

 private:
  static uint64_t NextSerial();
};

// Registers the "texture" asset kind (the path as given, or ".png": the pack tool stores the baked
// form under the sprite's own name). Idempotent.
void RegisterTextureKind();

}  // namespace engine
