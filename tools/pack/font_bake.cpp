// TrueType fonts -> glyph atlases, rendered with FreeType. Glyphs are rendered unhinted, with
// their unhinted advances and the font's own line metrics, so a baked size lays text out as the
// design of the font says at that size.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/ui/baked_font.h"
#include "tools/pack/bake.h"

namespace pack {
namespace {

constexpr int kDefaultFontSize = 14;  // a Text's size when the content sets none
constexpr uint32_t kGlyphPadding = 2;  // blank pixels around each glyph: scaled drawing samples no neighbour

// Declared before FtFace in BakeFont, so it is destroyed after it: closing the library also frees
// its faces, and closing a face after that would touch freed memory.
struct FtLibrary {
  FT_Library lib = nullptr;
  ~FtLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
};
struct FtFace {
  FT_Face face = nullptr;
  ~FtFace() {
    if (face) FT_Done_Face(face);
  }
};

// Names a character for error messages; only printable ASCII is also shown as itself, so 'A' gives
// U+0041 'A' and a control character cannot garble the output.
std::string CharName(char32_t c) {
  char text[24];
  if (c >= 32 && c < 127)
    std::snprintf(text, sizeof text, "U+%04X '%c'", static_cast<unsigned>(c), static_cast<char>(c));
  else
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// One rendered glyph before packing. `alpha` holds width * height bytes, top row first, with no
// gap between rows; PackAtlas relies on that when it copies.
struct Bitmap {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> alpha;
  engine::BakedGlyph glyph;  // metrics; its coverage box is set when packed
};

// The box drawn for characters the font does not hold: a hollow rectangle on the baseline.
Bitmap MissingBox(uint32_t px) {
  const float em = static_cast<float>(px);
  Bitmap b;
  // At 20 px the box is 10 by 14 with a stroke of 1. The minimum side of 3 keeps a hole in the
  // middle at tiny sizes, where the stroke is 1.
  b.width = std::max(3u, static_cast<uint32_t>(std::lround(em * 0.5f)));
  b.height = std::max(3u, static_cast<uint32_t>(std::lround(em * 0.7f)));
  const uint32_t stroke = std::max(1u, static_cast<uint32_t>(std::lround(em * 0.07f)));
  b.alpha.assign(size_t{b.width} * b.height, 0);
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x)
      if (x < stroke || y < stroke || x + stroke >= b.width || y + stroke >= b.height)
        b.alpha[size_t{y} * b.width + x] = 255;
  const auto left = static_cast<int16_t>(std::lround(em * 0.06f));
  b.glyph.x0 = left;
  b.glyph.x1 = static_cast<int16_t>(left + static_cast<int>(b.width));
  // Y grows downward from the baseline at 0, so the top edge is negative. The advance leaves the
  // same gap on both sides: at 20 px, 10 + 2 * 1 = 12.
  b.glyph.y0 = static_cast<int16_t>(-static_cast<int>(b.height));
  b.glyph.y1 = 0;
  b.glyph.advance = static_cast<float>(b.width) + 2.0f * static_cast<float>(left);
  return b;
}

// Shelf packing, tallest first, into a power-of-two width; the height is what the shelves use.
void PackAtlas(std::vector<Bitmap>& bitmaps, engine::BakedAtlas& atlas) {
  uint64_t area = 0;
  uint32_t widest = 0;
  // `widest` counts padding on both sides, so even the widest glyph fits on a fresh shelf. The
  // width doubles until its square covers the padded area: 5000 pixels need 128, as 64 * 64 is
  // only 4096.
  for (const Bitmap& b : bitmaps) {
    area += uint64_t{b.width + kGlyphPadding} * (b.height + kGlyphPadding);
    widest = std::max(widest, b.width + 2 * kGlyphPadding);
  }
  uint32_t width = 64;
  while (width < widest || uint64_t{width} * width < area) width *= 2;
  // Indexes are sorted, not the bitmaps, because a glyph's position in `bitmaps` is what ties it
  // to its codepoint.
  std::vector<size_t> order(bitmaps.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return bitmaps[a].height > bitmaps[b].height; });
  uint32_t x = kGlyphPadding, y = kGlyphPadding, shelf = 0;
  for (size_t i : order) {
    Bitmap& b = bitmaps[i];
    if (b.width == 0 || b.height == 0) continue;  // a space: no box in the coverage
    // In an atlas 64 wide with x at 50, a glyph 13 wide needs 65 with its padding and opens a new
    // shelf below the tallest glyph of this one.
    if (x + b.width + kGlyphPadding > width) {
      x = kGlyphPadding;
      y += shelf + kGlyphPadding;
      shelf = 0;
    }
    b.glyph.u0 = static_cast<uint16_t>(x);
    b.glyph.v0 = static_cast<uint16_t>(y);
    b.glyph.u1 = static_cast<uint16_t>(x + b.width);
    b.glyph.v1 = static_cast<uint16_t>(y + b.height);
    x += b.width + kGlyphPadding;
    shelf = std::max(shelf, b.height);
  }
  atlas.width = width;
  atlas.height = std::max(1u, y + shelf + kGlyphPadding);
  atlas.coverage.assign(size_t{atlas.width} * atlas.height, 0);
  // Back in the original order, so glyph i still belongs to codepoint i. A bitmap without pixels
  // copies nothing but still adds its glyph, which carries the advance.
  for (const Bitmap& b : bitmaps) {
    for (uint32_t row = 0; row < b.height && b.width > 0; ++row)
      std::copy_n(&b.alpha[size_t{row} * b.width], b.width,
                  &atlas.coverage[size_t{b.glyph.v0 + row} * atlas.width + b.glyph.u0]);
    atlas.glyphs.push_back(b.glyph);
  }
}

}  // namespace

std::vector<int> BakedPixelSizes(const std::vector<int>& fontSizes, float sizeRatio) {
  std::vector<int> sizes;
  for (int f : fontSizes.empty() ? std::vector<int>{kDefaultFontSize} : fontSizes)
    for (float s : {0.5f, 0.75f, 1.0f, 1.5f}) {
      const long px = std::lround(static_cast<float>(f) * s);
      if (px >= 1 && px <= static_cast<long>(engine::kMaxBakedPixelSize)) sizes.push_back(static_cast<int>(px));
    }
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  if (sizeRatio > 1.0f) {
    std::vector<int> kept;  // descending
    for (auto it = sizes.rbegin(); it != sizes.rend(); ++it)
      if (kept.empty() || static_cast<float>(kept.back()) > static_cast<float>(*it) * sizeRatio) kept.push_back(*it);
    sizes.assign(kept.rbegin(), kept.rend());
  }
  if (sizes.size() > engine::kMaxBakedAtlases)  // keep the largest, which scale down best
    sizes.erase(sizes.begin(), sizes.end() - engine::kMaxBakedAtlases);
  return sizes;
}

void QuantizeCoverage(std::span<uint8_t> coverage, int levels) {
  if (levels >= 256 || levels < 2) return;
  const int steps = levels - 1;
  for (uint8_t& v : coverage) {
    const int level = (v * steps + 127) / 255;
    v = static_cast<uint8_t>((level * 255 + steps / 2) / steps);
  }
}

std::optional<FontBake> BakeFont(std::string_view file, std::span<const uint8_t> ttf, const TextUsage& usage,
                                 std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<FontBake> {
    if (error) *error = std::string(file) + ": not a usable font: " + why;
    return std::nullopt;
  };
  FtLibrary ft;
  if (FT_Init_FreeType(&ft.lib) != 0) return fail("FreeType could not start");
  FtFace face;
  if (ttf.empty() || FT_New_Memory_Face(ft.lib, ttf.data(), static_cast<FT_Long>(ttf.size()), 0, &face.face) != 0)
    return fail("FreeType cannot open it (" + std::to_string(ttf.size()) + " bytes)");
  if (!FT_IS_SCALABLE(face.face) || face.face->units_per_EM == 0) return fail("it has no scalable outlines");

  FontBake result;
  std::vector<char32_t> wanted;
  if (usage.drawnListed) {
    // Cut to what is drawn; the space and the digits always (every number the game shows).
    for (char32_t c : U" 0123456789") wanted.push_back(c);
  } else {
    for (char32_t c = 32; c < 127; ++c) wanted.push_back(c);
  }
  wanted.push_back(0xFFFD);  // what malformed UTF-8 reads as, when the font has it
  wanted.insert(wanted.end(), usage.characters.begin(), usage.characters.end());
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  engine::BakedFont font;
  font.codepoints.push_back(engine::kMissingGlyph);
  std::vector<FT_UInt> glyphIndex{0};
  for (char32_t c : wanted) {
    if (c == engine::kMissingGlyph) continue;
    const FT_UInt index = FT_Get_Char_Index(face.face, c);
    if (index == 0) {
      if (std::binary_search(usage.characters.begin(), usage.characters.end(), c)) result.notInFont.push_back(c);
      continue;
    }
    font.codepoints.push_back(c);
    glyphIndex.push_back(index);
  }

  const float unitsPerEm = static_cast<float>(face.face->units_per_EM);
  const FontBakeOptions& options = usage.bake;
  if (!(options.sizeRatio >= 1.0f && options.sizeRatio <= kMaxFontSizeRatio))
    return fail("the size ratio " + std::to_string(options.sizeRatio) + " lies outside 1 to " +
                std::to_string(kMaxFontSizeRatio));
  if (options.coverageLevels < 2 || options.coverageLevels > 256)
    return fail("coverage levels " + std::to_string(options.coverageLevels) + " lie outside 2 to 256");
  for (int px : BakedPixelSizes(usage.fontSizes, options.sizeRatio)) {
    if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(px)) != 0)
      return fail("FreeType cannot set the size " + std::to_string(px) + " px");
    const float scale = static_cast<float>(px) / unitsPerEm;
    engine::BakedAtlas atlas;
    atlas.pixelSize = static_cast<uint32_t>(px);
    atlas.ascent = static_cast<float>(face.face->ascender) * scale;
    atlas.descent = static_cast<float>(-face.face->descender) * scale;
    atlas.lineHeight = static_cast<float>(face.face->height) * scale;
    std::vector<Bitmap> bitmaps{MissingBox(atlas.pixelSize)};
    const int limit = 4 * px;  // a glyph reaching further than this from its pen is broken
    for (size_t i = 1; i < font.codepoints.size(); ++i) {
      const std::string where = "glyph " + CharName(font.codepoints[i]) + " at " + std::to_string(px) + " px";
      if (FT_Load_Glyph(face.face, glyphIndex[i], FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
        return fail("FreeType cannot render " + where);
      const FT_GlyphSlot slot = face.face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode != FT_PIXEL_MODE_GRAY)
        return fail(where + " is not an 8-bit coverage bitmap");
      if (bm.width > static_cast<unsigned>(limit) || bm.rows > static_cast<unsigned>(limit) ||
          std::abs(slot->bitmap_left) > limit || std::abs(slot->bitmap_top) > limit)
        return fail(where + " is larger than four em");
      Bitmap b;
      b.width = bm.width;
      b.height = bm.rows;
      b.alpha.resize(size_t{b.width} * b.height);
      for (uint32_t row = 0; row < b.height; ++row) {
        const int pitch = bm.pitch;
        const uint8_t* src = pitch >= 0 ? bm.buffer + size_t{row} * static_cast<size_t>(pitch)
                                        : bm.buffer + size_t{b.height - 1 - row} * static_cast<size_t>(-pitch);
        std::copy_n(src, b.width, &b.alpha[size_t{row} * b.width]);
      }
      b.glyph.x0 = static_cast<int16_t>(slot->bitmap_left);
      b.glyph.x1 = static_cast<int16_t>(slot->bitmap_left + static_cast<int>(b.width));
      b.glyph.y0 = static_cast<int16_t>(-slot->bitmap_top);
      b.glyph.y1 = static_cast<int16_t>(-slot->bitmap_top + static_cast<int>(b.height));
      b.glyph.advance = std::max(0.0f, static_cast<float>(slot->linearHoriAdvance) / 65536.0f);
      if (b.width == 0 || b.height == 0) b.glyph.x1 = b.glyph.x0, b.glyph.y1 = b.glyph.y0;
      bitmaps.push_back(std::move(b));
    }
    PackAtlas(bitmaps, atlas);
    QuantizeCoverage(atlas.coverage, options.coverageLevels);
    if (atlas.height > engine::kMaxBakedAtlasSide || atlas.width > engine::kMaxBakedAtlasSide)
      return fail("the glyphs at " + std::to_string(px) + " px do not fit one atlas");
    font.atlases.push_back(std::move(atlas));
  }
  try {
    result.bytes = engine::WriteBakedFont(font);
  } catch (const std::invalid_argument& e) {
    return fail(e.what());
  }
  return result;
}

}  // namespace pack
