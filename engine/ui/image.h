#pragma once
// An image: a sprite (or a plain colour when it has none) drawn over the element's rectangle.
//   Simple  stretched over the rectangle;
//   Sliced  the sprite's borders keep their size and only the middle stretches (rounded panels);
//   Filled  only a part of the rectangle, `fillAmount` of it, from `fillOrigin` (a progress bar);
//           a sprite with borders is sliced first and then cut, so rounded ends stay round.
#include <cstdint>
#include <memory>
#include <span>

#include <glm/vec4.hpp>

#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

namespace engine {

enum class ImageType : uint8_t { Simple, Sliced, Filled };
enum class FillMethod : uint8_t { Horizontal, Vertical };

class Image final : public Graphic {
 public:
  std::shared_ptr<Texture> sprite;  // none: a plain colour
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;          // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top
  float fillAmount = 1.0f;     // drawn clamped to [0, 1]
  glm::vec4 border{0.0f};      // sprite pixels kept unstretched at the left, bottom, right and top
  float pixelsPerUnit = 1.0f;  // sprite pixels per canvas unit, for the size of the borders

  void Populate(std::vector<UiQuad>& out, uint64_t frame) override;

  static void Describe(TypeBuilder<Image>& t);
};

template <>
struct EnumTraits<ImageType> {
  static std::span<const EnumEntry<ImageType>> Entries();
};
template <>
struct EnumTraits<FillMethod> {
  static std::span<const EnumEntry<FillMethod>> Entries();
};

}  // namespace engine
