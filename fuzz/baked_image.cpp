// The baked pixel form: read; an image the reader takes has exactly its pixels and writes back.
#include "engine/render/baked_image.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto image = engine::ReadBakedImage(std::span<const uint8_t>(data, size), &error);
  if (!image) return 0;
  if (image->pixels.size() != size_t(image->width) * image->height * 4) __builtin_trap();
  const std::vector<uint8_t> again = engine::WriteBakedImage(image->width, image->height, image->pixels);
  if (!engine::ReadBakedImage(again, &error)) __builtin_trap();
  return 0;
}
