/*
 * Turns the component's string into textured screen quads. Populate chooses the atlas and scale,
 * BreakLines cuts the string into measured byte ranges, and Emit walks those ranges once for the
 * shadow and once for the text. The steps share scratch members, so their order matters: scale_
 * and box_ must be set before lines are broken, and lines_, origin_ and lineStep_ before anything
 * is emitted.
 */
#include "engine/ui/text.h"

#include <array>
#include <cmath>

#include "engine/ui/rect_transform.h"

namespace engine {

// Trailing spaces are dropped first, so they do not push a centred or right-aligned line to the
// left; a range of nothing but spaces measures 0. NextCodepoint moves the index on, which is why
// the loop has no step of its own.
float Text::Measure(const Font::Atlas& atlas, size_t begin, size_t end) const {
  while (end > begin && text[end - 1] == ' ') --end;
  float width = 0.0f;
  for (size_t i = begin; i < end;) width += atlas.glyphs[font->GlyphIndex(NextCodepoint(text, i))].advance;
  return width * scale_;
}

// One greedy pass in scaled pixels. With every advance 10 and maxWidth 40, "aa bb" overflows at
// the last b (40 + 10): the line [0, 2) is pushed and the next one starts at byte 3 with width 40
// - (20 + 10) = 10, the b already passed.
void Text::BreakLines(const Font::Atlas& atlas, float maxWidth) {
  lines_.clear();
  const bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
  size_t lineBegin = 0;
  size_t lastSpace = std::string::npos;  // byte index of the last space of the line
  float width = 0.0f, widthAtSpace = 0.0f;
  auto push = [&](size_t end) { lines_.push_back({lineBegin, end, Measure(atlas, lineBegin, end)}); };
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = NextCodepoint(text, i);
    if (c == U'\n') {
      push(at);
      lineBegin = i;
      width = 0.0f;
      lastSpace = std::string::npos;
      continue;
    }
    const float advance = atlas.glyphs[font->GlyphIndex(c)].advance * scale_;
    // A line takes at least one character before it can break, so a rectangle narrower than a
    // glyph still makes progress. A space never causes a break; it may hang past the edge, where
    // Measure ignores it.
    if (wrap && at > lineBegin && width + advance > maxWidth && c != U' ') {
      if (lastSpace != std::string::npos) {  // the word moves to the next line
        push(lastSpace);
        lineBegin = lastSpace + 1;
        width -= widthAtSpace + atlas.glyphs[font->GlyphIndex(U' ')].advance * scale_;
      } else {  // a word wider than the rectangle breaks where it must
        push(at);
        lineBegin = at;
        width = 0.0f;
      }
      // The remembered space lies before the new line's start; keeping it would make the next
      // break push a range that ends before it begins.
      lastSpace = std::string::npos;
    }
    if (c == U' ') {
      lastSpace = at;
      widthAtSpace = width;
    }
    width += advance;
  }
  // Runs unconditionally, so lines_ is never empty, which the size() - 1 in Populate depends on.
  // Text ending in '\n' gets an empty last line.
  push(text.size());
}

void Text::Emit(std::vector<UiQuad>& out, const Font::Atlas& atlas, glm::vec2 offset,
                glm::vec4 colour) const {
  const Texture* texture = atlas.texture.get();
  // Relies on TextAnchor listing its values row by row, three to a row: MiddleRight is 5, so
  // column 5 % 3 = 2 and, in Populate, row 5 / 3 = 1.
  const int column = static_cast<int>(alignment) % 3;  // 0 left, 1 centre, 2 right
  float baseline = origin_.y + offset.y;
  for (const Line& line : lines_) {
    float pen = box_.min.x;
    if (column == 1) pen += (box_.size().x - line.width) * 0.5f;
    if (column == 2) pen = box_.max.x - line.width;
    pen += offset.x;
    // Only the drawn position is rounded while the running baseline keeps its fraction, so errors
    // do not add up: steps of 18.4 from 0 draw at 0, 18 and 37. The pen below works the same way.
    const float y = std::round(baseline);
    for (size_t i = line.begin; i < line.end;) {
      const Font::Glyph& g = atlas.glyphs[font->GlyphIndex(NextCodepoint(text, i))];
      // Glyphs with an empty box add no quad but still move the pen.
      if (g.offsetMax.x > g.offsetMin.x && g.offsetMax.y > g.offsetMin.y) {
        const float x = std::round(pen);  // whole pixels keep the glyphs sharp
        out.push_back(UiQuad{{x + g.offsetMin.x * scale_, y + g.offsetMin.y * scale_},
                             {x + g.offsetMax.x * scale_, y + g.offsetMax.y * scale_},
                             g.uvMin,
                             g.uvMax,
                             colour,
                             texture});
      }
      pen += g.advance * scale_;
    }
    baseline += lineStep_;
  }
}

void Text::Populate(std::vector<UiQuad>& out, uint64_t /*frame*/) {
  const RectTransform* rt = rectTransform();
  if (!font || text.empty() || !rt || !rt->laidOut()) return;
  const glm::vec4 colour = drawColor();
  if (colour.a <= 0.0f && shadowColor.a <= 0.0f) return;
  const glm::vec2 scale = rt->screenScale();
  // The canvas size becomes a pixel size through the vertical scale: 14 units at 1.5 ask for 21
  // pixels.
  const int pixels = static_cast<int>(std::lround(static_cast<float>(fontSize) * scale.y));
  if (pixels < 1) return;
  const Font::Atlas& atlas = font->AtlasFor(pixels, scale_);
  box_ = rt->screenRect();
  BreakLines(atlas, box_.size().x);

  lineStep_ = atlas.lineHeight * scale_ * lineSpacing;
  const float ascent = atlas.ascent * scale_;
  // The line step counts only between lines, so spacing adds nothing below the last. Three lines
  // with step 20, ascent 15 and descent 5 make 60; centred in a height of 100, the block starts 20
  // down and the first baseline is at 35.
  const float block = static_cast<float>(lines_.size() - 1) * lineStep_ + ascent + atlas.descent * scale_;
  const int row = static_cast<int>(alignment) / 3;  // 0 upper, 1 middle, 2 lower
  float top = box_.min.y;
  if (row == 1) top += (box_.size().y - block) * 0.5f;
  if (row == 2) top = box_.max.y - block;
  origin_ = {box_.min.x, top + ascent};

  if (shadowColor.a > 0.0f) {
    // The offset is y up and the quads are y down, hence the sign: {2, -2} at scale 1.5 moves the
    // shadow 3 right and 3 down. Its alpha follows the tint's, so it fades along with the tint.
    const glm::vec2 offset(shadowOffset.x * scale.x, -shadowOffset.y * scale.y);
    Emit(out, atlas, offset, shadowColor * glm::vec4(1, 1, 1, tint.a));
  }
  if (colour.a > 0.0f) Emit(out, atlas, {0.0f, 0.0f}, colour);
}

void Text::Describe(TypeBuilder<Text>& t) {
  DescribeGraphic(t);
  t.Field("text", &Text::text)
      .Field("font", &Text::font)
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("shadowColor", &Text::shadowColor)
      .Field("shadowOffset", &Text::shadowOffset);
}

// The array is static so the returned span outlives the call. Its length is spelled out, so a new
// anchor needs a new count as well as a row.
std::span<const EnumEntry<TextAnchor>> EnumTraits<TextAnchor>::Entries() {
  static constexpr std::array<EnumEntry<TextAnchor>, 9> entries{{{"UpperLeft", TextAnchor::UpperLeft},
                                                                 {"UpperCenter", TextAnchor::UpperCenter},
                                                                 {"UpperRight", TextAnchor::UpperRight},
                                                                 {"MiddleLeft", TextAnchor::MiddleLeft},
                                                                 {"MiddleCenter", TextAnchor::MiddleCenter},
                                                                 {"MiddleRight", TextAnchor::MiddleRight},
                                                                 {"LowerLeft", TextAnchor::LowerLeft},
                                                                 {"LowerCenter", TextAnchor::LowerCenter},
                                                                 {"LowerRight", TextAnchor::LowerRight}}};
  return entries;
}

std::span<const EnumEntry<HorizontalWrapMode>> EnumTraits<HorizontalWrapMode>::Entries() {
  static constexpr std::array<EnumEntry<HorizontalWrapMode>, 2> entries{
      {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}}};
  return entries;
}

}  // namespace engine
