/*
 * Builds the quads of an image and lists the names its enums are stored under. Populate keeps two
 * things apart: the full rectangle, which fixes how the sprite is stretched or sliced, and the
 * window lo..hi, which is the part the fill leaves visible. It lays out one quad or a grid of nine
 * over the full rectangle, and AppendClipped cuts each to the window. A changing fill therefore
 * uncovers the sprite without squeezing it.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

// Appends the part of `q` inside [lo, hi], its texture coordinates cut to match.
void AppendClipped(std::vector<UiQuad>& out, UiQuad q, glm::vec2 lo, glm::vec2 hi) {
  const glm::vec2 min = glm::max(q.min, lo), max = glm::min(q.max, hi);
  // Leaving on an empty overlap also protects the divisions below: a quad that overlaps the window
  // has a size above zero on both axes.
  if (max.x <= min.x || max.y <= min.y) return;
  const glm::vec2 size = q.max - q.min;
  const glm::vec2 uvSize = q.uvMax - q.uvMin;
  const glm::vec2 from = (min - q.min) / size, to = (max - q.min) / size;
  // uvMax is set first because both lines start from the uncut uvMin. A quad 100 wide cut to its
  // first 30 pixels ends at 0.3 of its texture span.
  q.uvMax = q.uvMin + uvSize * to;
  q.uvMin = q.uvMin + uvSize * from;
  q.min = min;
  q.max = max;
  out.push_back(q);
}

}  // namespace

void Image::Populate(std::vector<UiQuad>& out, uint64_t) {
  const RectTransform* rt = rectTransform();
  if (!rt || !rt->laidOut()) return;
  const UiRect& r = rt->screenRect();
  if (r.size().x <= 0.0f || r.size().y <= 0.0f) return;
  const glm::vec4 c = drawColor();
  if (c.a <= 0.0f) return;  // hit-testable, but nothing to see

  glm::vec2 lo = r.min, hi = r.max;
  if (type == ImageType::Filled) {
    // clamp would pass a NaN through, so it is turned into an empty fill first.
    const float fill = std::isnan(fillAmount) ? 0.0f : std::clamp(fillAmount, 0.0f, 1.0f);
    if (fill <= 0.0f) return;
    if (fillMethod == FillMethod::Horizontal) {
      // At 200 pixels wide and a fill of 0.25, origin 1 keeps the right-hand 50 pixels.
      const float w = r.size().x * fill;
      if (fillOrigin == 1)
        lo.x = r.max.x - w;
      else
        hi.x = r.min.x + w;
    } else {  // screen y runs down: the bottom is the larger y
      const float h = r.size().y * fill;
      if (fillOrigin == 1)
        hi.y = r.min.y + h;
      else
        lo.y = r.max.y - h;
    }
  }

  const Texture* texture = sprite.get();
  // The width test keeps the division by tw below from dividing by zero.
  const bool sliced = texture && texture->width > 0 && type != ImageType::Simple &&
                      (border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0);
  if (!sliced) {
    AppendClipped(out, UiQuad{r.min, r.max, {0, 0}, {1, 1}, c, texture}, lo, hi);
    return;
  }
  // Borders in screen pixels, shrunk together when the rectangle is smaller than both of them.
  const float ppu = pixelsPerUnit > 0.0f ? pixelsPerUnit : 1.0f;
  const glm::vec2 scale = rt->screenScale() / ppu;
  // The border runs left, bottom, right, top, so x and z take the horizontal scale, y and w the
  // vertical one.
  glm::vec4 b = glm::max(border, glm::vec4(0.0f)) * glm::vec4(scale.x, scale.y, scale.x, scale.y);
  // Borders of 30 and 10 in a width of 20 are halved to 15 and 5; the middle column then has no
  // width and AppendClipped drops it.
  if (b.x + b.z > r.size().x) {
    const float k = r.size().x / (b.x + b.z);
    b.x *= k;
    b.z *= k;
  }
  if (b.y + b.w > r.size().y) {
    const float k = r.size().y / (b.y + b.w);
    b.y *= k;
    b.w *= k;
  }
  const float tw = static_cast<float>(texture->width), th = static_cast<float>(texture->height);
  const std::array<float, 4> xs{r.min.x, r.min.x + b.x, r.max.x - b.z, r.max.x};
  const std::array<float, 4> ys{r.min.y, r.min.y + b.w, r.max.y - b.y, r.max.y};  // top border first
  // Texture cuts use the unscaled border, so the corners show the same sprite pixels however small
  // they are drawn: a left border of 10 in a sprite 40 wide cuts at 0.25.
  const std::array<float, 4> us{0.0f, border.x / tw, 1.0f - border.z / tw, 1.0f};
  const std::array<float, 4> vs{0.0f, border.w / th, 1.0f - border.y / th, 1.0f};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      AppendClipped(out,
                    UiQuad{{xs[col], ys[row]},
                           {xs[col + 1], ys[row + 1]},
                           {us[col], vs[row]},
                           {us[col + 1], vs[row + 1]},
                           c,
                           texture},
                    lo, hi);
}

void Image::Describe(TypeBuilder<Image>& t) {
  DescribeGraphic(t);
  t.Field("sprite", &Image::sprite)
      .Field("imageType", &Image::type)  // "type" names the component kind
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillAmount", &Image::fillAmount)
      .Field("border", &Image::border)
      .Field("pixelsPerUnit", &Image::pixelsPerUnit);
}

std::span<const EnumEntry<ImageType>> EnumTraits<ImageType>::Entries() {
  static constexpr std::array<EnumEntry<ImageType>, 3> entries{
      {{"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced}, {"Filled", ImageType::Filled}}};
  // The array is static because the returned span only points at it.
  return entries;
}

std::span<const EnumEntry<FillMethod>> EnumTraits<FillMethod>::Entries() {
  static constexpr std::array<EnumEntry<FillMethod>, 2> entries{
      {{"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}}};
  return entries;
}

}  // namespace engine
