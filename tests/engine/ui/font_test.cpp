// Fonts: atlases baked per size, and files that are not usable fonts refused before stb reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace ui_test;

namespace {

TEST(Font, AtlasHoldsEveryPrintableCharacterAtItsSize) {
  auto font = LoadFont();
  const Font::Atlas& a = font->AtlasFor(48);
  EXPECT_EQ(a.pixelSize, 48);
  EXPECT_NEAR(a.ascent + a.descent, 48 * 1.16f, 6.0f);  // DejaVu's ascender and descender span ~1.16 em
  const Font::Glyph& m = a.glyphs[Font::GlyphIndex(U'M')];
  EXPECT_GT(m.advance, 30.0f);
  EXPECT_GT(m.offsetMax.x - m.offsetMin.x, 20.0f);
  EXPECT_LT(m.offsetMin.y, 0.0f) << "above the baseline";
  EXPECT_EQ(Font::GlyphIndex(U'\u00e9'), Font::GlyphIndex(U'?'));
  ASSERT_TRUE(a.texture);
  EXPECT_EQ(a.texture->width * a.texture->height * 4, static_cast<int>(a.texture->pixels.size()));
  EXPECT_EQ(&font->AtlasFor(48), &a) << "baked once";
  EXPECT_EQ(font->AtlasFor(9999).pixelSize, Font::kMaxPixelSize);
}

TEST(Font, KeepsAFewSizesAndNeverDropsOneInUseThisFrame) {
  auto font = LoadFont();
  for (int size = 10; size < 10 + static_cast<int>(Font::kMaxAtlases) + 4; ++size) font->AtlasFor(size, 7);
  EXPECT_EQ(font->AtlasCount(), Font::kMaxAtlases + 4) << "all of them were used in frame 7";
  font->AtlasFor(99, 8);
  EXPECT_EQ(font->AtlasCount(), Font::kMaxAtlases + 4) << "one of frame 7's made room";
}

TEST(Font, RefusesFilesThatAreNotUsableFonts) {
  const std::vector<uint8_t> good = ReadFile(FontPath());
  ASSERT_GT(good.size(), 1000u);
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::memcpy(&b[at], bytes.data(), bytes.size());
    return b;
  };
  // Finds a table's directory record.
  auto record = [&](const char* tag) -> size_t {
    const size_t n = good[4] << 8 | good[5];
    for (size_t i = 0; i < n; ++i)
      if (std::memcmp(&good[12 + i * 16], tag, 4) == 0) return 12 + i * 16;
    return 0;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "shorter than a font header"},
      {"not a font", std::vector<uint8_t>(64, 'x'), "no TrueType signature"},
      {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
       "runs past the end"},
      {"too many tables", patched(4, {0xff, 0xff}), "table directory runs past the end"},
      {"glyf renamed away", patched(record("glyf"), {'g', 'l', 'y', 'x'}), "no 'glyf' table"},
      {"a table past the end", patched(record("head") + 8, {0x7f, 0, 0, 0}),
       "table 'head' runs past the end"},
      {"glyph offsets past glyf", patched(record("glyf") + 12, {0, 0, 0, 16}), "lies outside 'glyf'"},
  };
  for (const Case& c : cases) {
    try {
      Font::FromTtf("fonts/bad.ttf", c.bytes);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find("fonts/bad.ttf"), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
