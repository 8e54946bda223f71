/*
 * Turns baked bytes into a font, picks and uploads its atlases on demand, maps characters to
 * glyphs and decodes UTF-8. FromBaked splits each baked atlas in two: metrics and glyphs go to
 * atlases_, the compressed coverage to coverage_, both under the same index. AtlasFor chooses an
 * atlas and has MakeTexture inflate its coverage on first use. A character from NextCodepoint
 * becomes an index through GlyphIndex, and that one index serves every atlas of the font.
 */
#include "engine/ui/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/log/log.h"
#include "engine/ui/baked_font.h"

namespace engine {

std::shared_ptr<Font> Font::FromBaked(std::string_view file, std::span<const uint8_t> bytes) {
  std::string error;
  std::optional<BakedFont> baked = ReadBakedFont(bytes, &error);
  if (!baked) throw LoadError(std::string(file) + ": " + error);
  std::shared_ptr<Font> font(new Font());
  font->path = std::string(file);
  font->codepoints_ = std::move(baked->codepoints);
  for (BakedAtlas& b : baked->atlases) {
    Atlas a;
    a.pixelSize = static_cast<int>(b.pixelSize);
    a.ascent = b.ascent;
    a.descent = b.descent;
    a.lineHeight = b.lineHeight;
    const glm::vec2 side(static_cast<float>(b.width), static_cast<float>(b.height));
    a.glyphs.reserve(b.glyphs.size());
    for (const BakedGlyph& g : b.glyphs) {
      // Baked texture coordinates are in atlas pixels; dividing by the sides maps them to 0..1, so
      // 64 in an atlas 256 wide becomes 0.25.
      a.glyphs.push_back(Glyph{
          {g.x0, g.y0}, {g.x1, g.y1}, glm::vec2(g.u0, g.v0) / side, glm::vec2(g.u1, g.v1) / side, g.advance});
    }
    font->atlases_.push_back(std::move(a));
    // Pushed in step with atlases_, since MakeTexture reads both vectors with one index.
    font->coverage_.push_back({b.width, b.height, std::move(b.packed)});
  }
  return font;
}

const Font::Atlas& Font::AtlasFor(int pixelSize, float& scale) {
  // The search relies on ascending sizes and at least one atlas. With 16, 24 and 32 baked, a
  // request for 20 takes 24 at scale 0.83, and one for 40 takes 32 at scale 1.25.
  auto it = std::lower_bound(atlases_.begin(), atlases_.end(), pixelSize,
                             [](const Atlas& a, int size) { return a.pixelSize < size; });
  if (it == atlases_.end()) --it;  // larger than any baked size: the largest, drawn larger
  Atlas& atlas = *it;
  scale = static_cast<float>(std::max(pixelSize, 1)) / static_cast<float>(atlas.pixelSize);
  // The texture is filled in place and the vector does not grow, so the reference taken above
  // stays valid.
  if (!atlas.texture) MakeTexture(static_cast<size_t>(it - atlases_.begin()));
  return atlas;
}

void Font::MakeTexture(size_t index) {
  Atlas& atlas = atlases_[index];
  Coverage& coverage = coverage_[index];
  BakedAtlas baked;  // only what the inflater reads: the size and the stream
  baked.width = coverage.width;
  baked.height = coverage.height;
  // The stream is moved out, so this can run only once per atlas. Both branches below end by
  // setting a texture, which keeps AtlasFor from coming back here.
  baked.packed = std::move(coverage.packed);
  std::vector<uint8_t> alpha;
  std::string error;
  const bool sound = InflateBakedCoverage(baked, alpha, &error);
  // Swapping with an empty vector frees the stream's memory before the pixels, four bytes for each
  // coverage byte, are allocated.
  std::vector<uint8_t>().swap(baked.packed);
  auto texture = std::make_shared<Texture>();
  texture->mipmaps = false;
  texture->repeat = false;
  texture->path = path + "@" + std::to_string(atlas.pixelSize);
  if (sound) {
    texture->width = static_cast<int>(coverage.width);
    texture->height = static_cast<int>(coverage.height);
    // Every byte starts at 255, and the loop then replaces only the fourth of each pixel, leaving
    // white with the coverage as alpha.
    texture->pixels.assign(alpha.size() * 4, 255);
    for (size_t i = 0; i < alpha.size(); ++i) texture->pixels[i * 4 + 3] = alpha[i];
  } else {
    Log::Warning(path + ": atlas " + std::to_string(index) + " (" + std::to_string(atlas.pixelSize) +
                 " px): " + error + "; its characters are drawn as boxes");
    // A hollow box the size of the font's missing-character box (or of half an em when that
    // box has no ink), which every glyph of the atlas with ink then draws as.
    const Glyph box = atlas.glyphs[0];
    glm::vec2 lo = box.offsetMin, hi = box.offsetMax;
    if (hi.x - lo.x < 1.0f || hi.y - lo.y < 1.0f) {
      // At 24 pixels with an ascent of 18.6 the box is 12 wide and 19 high, standing on the
      // baseline.
      const float half = std::max(1.0f, std::round(static_cast<float>(atlas.pixelSize) * 0.5f));
      lo = {0.0f, -std::max(1.0f, std::round(atlas.ascent))};
      hi = {half, 0.0f};
    }
    const int w = static_cast<int>(hi.x - lo.x), h = static_cast<int>(hi.y - lo.y);
    texture->width = w;
    texture->height = h;
    texture->pixels.assign(size_t(w) * size_t(h) * 4, 255);
    // Clears the alpha inside a one-pixel frame; a box two pixels wide or high has no inside and
    // stays solid.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x > 0 && y > 0 && x < w - 1 && y < h - 1)
          texture->pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = 0;
    // Glyph 0 takes the box even without ink of its own, so missing characters stay visible too.
    // Texture coordinates now span the whole texture, which holds nothing but the box.
    for (Glyph& g : atlas.glyphs) {
      if (&g != &atlas.glyphs[0] && !(g.offsetMax.x > g.offsetMin.x && g.offsetMax.y > g.offsetMin.y))
        continue;  // a space stays a space
      g.offsetMin = lo;
      g.offsetMax = hi;
      g.uvMin = glm::vec2(0.0f);
      g.uvMax = glm::vec2(1.0f);
    }
  }
  atlas.texture = std::move(texture);
}

bool Font::Has(char32_t c) const {
  // The first entry stands for the box, not for a character the font can draw, so it is ruled out
  // before the search.
  return c != kMissingGlyph && std::binary_search(codepoints_.begin(), codepoints_.end(), c);
}

size_t Font::GlyphIndex(char32_t c) {
  if (c != kMissingGlyph) {
    auto it = std::lower_bound(codepoints_.begin(), codepoints_.end(), c);
    if (it != codepoints_.end() && *it == c) return static_cast<size_t>(it - codepoints_.begin());
  }
  // insert reports true only for a character not yet in the set, which limits the log to one line
  // for each.
  if (warned_.insert(c).second) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    Log::Warning(path + ": no glyph for character " + name + "; it is drawn as a box");
  }
  return 0;
}

std::vector<int> Font::PixelSizes() const {
  std::vector<int> sizes;
  for (const Atlas& a : atlases_) sizes.push_back(a.pixelSize);
  return sizes;
}

char32_t NextCodepoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  // The caller must pass i below text.size(). At least one byte is consumed whatever it holds, so
  // a loop over the text always ends.
  const uint8_t lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so decoding resumes on it: E2 41 reads as U+FFFD and
    // then as the letter A.
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six low bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  return c;
}

void RegisterFontKind() {
  if (AssetKinds::Find(typeid(Font))) return;
  AssetKinds::Register({"font",
                        typeid(Font),
                        {"", ".ttf"},
                        [](std::string_view file, std::span<const uint8_t> bytes, AssetSource&) {
                          return std::static_pointer_cast<Asset>(Font::FromBaked(file, bytes));
                        }});
}

}  // namespace engine
