// PNG sprites -> the baked pixel form, decoded with libpng's simplified reader (which handles
// every PNG colour type and bit depth and reports a damaged file as an error, not a crash).
#include <png.h>

#include "engine/render/baked_image.h"
#include "tools/pack/bake.h"

namespace pack {

std::optional<std::vector<uint8_t>> BakeImage(std::string_view file, std::span<const uint8_t> png,
                                              std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = std::string(file) + ": not a usable PNG image: " + why;
    return std::nullopt;
  };
  if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) return fail("no PNG signature");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    const std::string why = image.message;
    png_image_free(&image);
    return fail(why);
  }
  // Asked of the header, before a pixel is decoded: a few kilobytes of PNG can claim gigabytes.
  if (const std::string problem = engine::BakedImageSizeProblem(image.width, image.height); !problem.empty()) {
    png_image_free(&image);
    return fail(problem + ", which the game would refuse");
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(uint64_t{image.width} * image.height * 4);
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    return fail(why);
  }
  const uint32_t width = image.width, height = image.height;
  png_image_free(&image);
  return engine::WriteBakedImage(width, height, rgba);
}

}  // namespace pack
