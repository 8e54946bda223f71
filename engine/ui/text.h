#pragma once
// A text: a string drawn with a font at a size in canvas units, a colour and an alignment inside
// the element's rectangle. Lines break at '\n' and, when wrapping, between words that would run
// past the rectangle's width (a word longer than the width breaks where it must). Glyphs come
// from the font's baked atlas nearest the size on screen, scaled to it (by 1 at the sizes the
// pack tool baked for the pages, so they stay sharp there).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/ui/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

enum class TextAnchor : uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
enum class HorizontalWrapMode : uint8_t { Wrap, Overflow };

class Text final : public Graphic {
 public:
  std::string text;
  std::shared_ptr<Font> font;  // none: nothing is drawn
  int fontSize = 14;           // em size in canvas units
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  float lineSpacing = 1.0f;
  glm::vec4 shadowColor{0.0f};          // drawn under the text when not transparent
  glm::vec2 shadowOffset{2.0f, -2.0f};  // canvas units (y up)

  void Populate(std::vector<UiQuad>& out, uint64_t frame) override;

  static void Describe(TypeBuilder<Text>& t);

 private:
  struct Line {
    size_t begin = 0;  // byte range of the text
    size_t end = 0;
    float width = 0;  // pixels, trailing spaces left out
  };
  void BreakLines(const Font::Atlas& atlas, float maxWidth);
  float Measure(const Font::Atlas& atlas, size_t begin, size_t end) const;
  void Emit(std::vector<UiQuad>& out, const Font::Atlas& atlas, glm::vec2 offset, glm::vec4 colour) const;

  // Scratch of Populate, kept so that drawing allocates nothing in steady state.
  std::vector<Line> lines_;
  UiRect box_;              // the screen rectangle
  glm::vec2 origin_{0.0f};  // the first line's baseline, at the rectangle's left
  float lineStep_ = 0.0f;
  float scale_ = 1.0f;  // from the atlas's pixels to the screen's
};

template <>
struct EnumTraits<TextAnchor> {
  static std::span<const EnumEntry<TextAnchor>> Entries();
};
template <>
struct EnumTraits<HorizontalWrapMode> {
  static std::span<const EnumEntry<HorizontalWrapMode>> Entries();
};

}  // namespace engine
