// Fonts: atlases baked by the pack tool's font step, read back by the game's reader, and damaged
// baked files refused with a message instead of being read out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/log/log.h"
#include "engine/ui/baked_font.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace ui_test;

namespace {

// Bakes a real TrueType file with the pack tool's font step, hands the bytes to the game's reader
// and checks what comes out, then damages a small hand-made font to see how the reader answers.
// BakeFont makes the bytes, ReadBakedFont parses them but leaves the coverage compressed, and
// Font::FromBaked wraps the result for drawing. AtlasFor is where an atlas is inflated into a
// texture, so a broken stream shows up there and not at load. The byte offsets used for the damage
// depend on SmallFont's counts and must change with them.
TEST(Font, BakedAtlasesHoldPrintableAsciiAtThePagesSizes) {
  auto font = LoadFont({48});
  // One asked size bakes four, at 0.5, 0.75, 1 and 1.5 times: 48 gives 24, 36, 48 and 72.
  EXPECT_EQ(font->PixelSizes(), (std::vector<int>{24, 36, 48, 72}));
  float scale = 0.0f;
  // The second argument is an output: asked size over baked size, exactly 1 when the asked size
  // was itself baked.
  const Font::Atlas& a = font->AtlasFor(48, scale);
  EXPECT_EQ(a.pixelSize, 48);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_NEAR(a.ascent + a.descent, 48 * 1.16f, 6.0f);  // DejaVu's ascender and descender span ~1.16 em
  const Font::Glyph& m = a.glyphs[font->GlyphIndex(U'M')];
  EXPECT_GT(m.advance, 30.0f);
  EXPECT_GT(m.offsetMax.x - m.offsetMin.x, 20.0f);
  // Offsets grow downwards from the baseline, so the top of a letter has a negative y.
  EXPECT_LT(m.offsetMin.y, 0.0f) << "above the baseline";
  for (char32_t c = 32; c < 127; ++c) EXPECT_TRUE(font->Has(c)) << static_cast<char>(c);
  ASSERT_TRUE(a.texture);
  // Four bytes per pixel, although the baked coverage holds one.
  EXPECT_EQ(a.texture->width * a.texture->height * 4, static_cast<int>(a.texture->pixels.size()));
  EXPECT_FALSE(a.texture->mipmaps);
}

TEST(Font, PicksTheNearestBakedSizeAtOrAboveTheOneAsked) {
  auto font = LoadFont({40});  // 20, 30, 40, 60
  struct Case {
    int asked, baked;
  };
  // 41 has no exact match and goes up to 60, drawn at 41/60. Above the largest size there is
  // nothing to go up to, so 61 and 200 take 60 and are scaled up, 200 by 3.33.
  for (const Case& c : {Case{40, 40}, Case{41, 60}, Case{21, 30}, Case{5, 20}, Case{61, 60}, Case{200, 60}}) {
    float scale = 0.0f;
    EXPECT_EQ(font->AtlasFor(c.asked, scale).pixelSize, c.baked) << c.asked;
    EXPECT_FLOAT_EQ(scale, static_cast<float>(c.asked) / static_cast<float>(c.baked)) << c.asked;
  }
}

TEST(Font, ACharacterTheFontLacksDrawsAsABoxAndIsWarnedAboutOnce) {
  auto font = LoadFont();
  // Capturing starts after the font is loaded, so the count below covers the lookups alone.
  LogCapture log;
  const size_t box = font->GlyphIndex(U'\u4e2d');
  EXPECT_EQ(font->GlyphIndex(U'\u4e2d'), box);
  EXPECT_EQ(font->GlyphIndex(U'\u00ff'), box);  // not asked for by any text, so not baked
  // Three lookups of two different characters give two warnings: the repeated U+4E2D adds none,
  // and U+00FF gets its own although both end at the same box.
  EXPECT_EQ(log.Count(LogLevel::Warning), 2) << "once per character";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "U+4E2D"));
  float scale = 0.0f;
  const Font::Glyph& g = font->AtlasFor(40, scale).glyphs[box];
  EXPECT_GT(g.offsetMax.x - g.offsetMin.x, 10.0f) << "a visible box";
  EXPECT_GT(g.advance, 0.0f);
  // The box is a glyph of its own, not a question mark standing in.
  EXPECT_NE(box, font->GlyphIndex(U'?'));
}

TEST(Font, PackToolBakesTheCharactersTheContentUses) {
  pack::TextUsage usage;
  usage.fontSizes = {20};
  usage.characters = {U'\u00e9', U'\u4e2d'};  // DejaVu has the first, not the second
  std::string error;
  auto baked = pack::BakeFont("f.ttf", ReadFile(FontPath()), usage, &error);
  ASSERT_TRUE(baked) << error;
  // A character the font lacks does not fail the bake; it is reported here and left out of the
  // baked file, so Has is false for it later.
  EXPECT_EQ(baked->notInFont, std::vector<char32_t>{U'\u4e2d'});
  auto font = Font::FromBaked("f", baked->bytes);
  EXPECT_TRUE(font->Has(U'\u00e9'));
  EXPECT_FALSE(font->Has(U'\u4e2d'));
}

// The browser's package draws near sizes from one atlas: a size goes only when a kept larger one
// covers it within the ratio, so text is only ever scaled down, and by no more than the ratio.
TEST(Font, ASizeRatioKeepsTheLargerOfNearSizes) {
  struct Case {
    std::vector<int> fontSizes;
    float ratio;
    std::vector<int> baked;
  };
  // At 1.5, going down from 60: 40 goes because 60/40 is 1.5, 30 stays because 60/30 is 2, and 20
  // goes because 30/20 is 1.5. A size is measured against the nearest kept one, not a dropped one:
  // in the last case 45 is covered by 56 (1.24), but 42 is not (1.33), so 42 stays and then covers
  // 34.
  for (const Case& c : {Case{{40}, 1.0f, {20, 30, 40, 60}}, Case{{40}, 1.25f, {20, 30, 40, 60}},
                        Case{{40}, 1.5f, {30, 60}}, Case{{40}, 2.0f, {20, 60}},
                        Case{{30, 34, 52, 56}, 1.25f, {17, 23, 30, 42, 56, 84}}}) {
    const std::vector<int> sizes = pack::BakedPixelSizes(c.fontSizes, c.ratio);
    EXPECT_EQ(sizes, c.baked) << c.ratio;
    for (int f : c.fontSizes)
      for (float s : {0.5f, 0.75f, 1.0f, 1.5f}) {
        // The same four scales and rounding as the expected lists: 30 at 0.75 is 22.5, which
        // lround takes to 23.
        const int px = static_cast<int>(std::lround(static_cast<float>(f) * s));
        // Finds the first kept size at or above px, which needs the list in ascending order.
        // Reaching the end would mean this text had to be scaled up.
        const auto it = std::lower_bound(sizes.begin(), sizes.end(), px);
        ASSERT_NE(it, sizes.end()) << px;
        EXPECT_LE(static_cast<float>(*it), static_cast<float>(px) * c.ratio) << px << " at ratio " << c.ratio;
      }
  }
}

TEST(Font, CoverageLevelsKeepEvenlySpacedValuesAndTheGlyphsBoxes) {
  pack::TextUsage usage;
  usage.fontSizes = {40};
  std::string error;
  const std::vector<uint8_t> ttf = ReadFile(FontPath());
  auto full = pack::BakeFont("f.ttf", ttf, usage, &error);
  ASSERT_TRUE(full) << error;
  // 16 levels over 0 to 255 lie 255/15 = 17 apart, which is where the divisor below comes from.
  usage.bake.coverageLevels = 16;
  auto cut = pack::BakeFont("f.ttf", ttf, usage, &error);
  ASSERT_TRUE(cut) << error;
  // Fewer distinct values compress better; the saving has to be at least a quarter of the whole
  // file, not just of the coverage.
  EXPECT_LT(cut->bytes.size(), full->bytes.size() * 3 / 4);
  auto a = ReadBakedFont(full->bytes, &error), b = ReadBakedFont(cut->bytes, &error);
  ASSERT_TRUE(a && b) << error;
  ASSERT_EQ(a->atlases.size(), b->atlases.size());
  for (size_t k = 0; k < a->atlases.size(); ++k) {
    std::vector<uint8_t> fine, coarse;
    // ReadBakedFont leaves the coverage packed, so both versions are inflated before their pixels
    // can be compared one to one.
    ASSERT_TRUE(InflateBakedCoverage(a->atlases[k], fine, &error)) << error;
    ASSERT_TRUE(InflateBakedCoverage(b->atlases[k], coarse, &error)) << error;
    ASSERT_EQ(fine.size(), coarse.size());
    bool sawInk = false;
    for (size_t i = 0; i < fine.size(); ++i) {
      ASSERT_EQ(coarse[i] % 17, 0) << "a value between the 16 levels";
      // A value of 100 becomes 102, the sixth step, 2 away. The nearest multiple of 17 is at most
      // 8 from any whole number, so 9 leaves one to spare.
      ASSERT_LE(std::abs(coarse[i] - fine[i]), 9) << "more than half a level off";
      sawInk |= coarse[i] == 255;
    }
    EXPECT_TRUE(sawInk) << "full coverage stays full";
    EXPECT_EQ(a->atlases[k].glyphs.size(), b->atlases[k].glyphs.size());
  }
  // Each pair has one setting out of range: a ratio below 1 or too large, or a level count of 1 or
  // 257, too few to tell ink from paper or more than a byte can hold.
  for (auto [ratio, levels] : {std::pair{0.9f, 256}, std::pair{2.5f, 256}, std::pair{1.0f, 1}, std::pair{1.0f, 257}}) {
    usage.bake = {ratio, levels};
    EXPECT_FALSE(pack::BakeFont("fonts/f.ttf", ttf, usage, &error)) << ratio << " " << levels;
    EXPECT_NE(error.find("fonts/f.ttf"), std::string::npos) << error;
  }
}

TEST(Font, PackToolRefusesFilesThatAreNotFontsNamingThem) {
  // The last of the three inputs is the start of a real font, so its opening bytes are right and
  // the tables behind them are cut off.
  const std::vector<uint8_t> good = ReadFile(FontPath());
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(64, 'x'),
                                            std::vector<uint8_t>(good.begin(), good.begin() + 200)}) {
    std::string error;
    EXPECT_FALSE(pack::BakeFont("fonts/bad.ttf", bytes, {}, &error));
    EXPECT_NE(error.find("fonts/bad.ttf"), std::string::npos) << error;
  }
}

// A small sound baked font, and the offsets of its fields, for damaging. The coverage is larger
// than the glyphs need, so its declared size can change either way and every glyph still fits.
BakedFont SmallFont() {
  BakedFont f;
  // The order matters: the reader wants the missing-character box first and the rest ascending,
  // here a space (32) before A (65). Glyphs follow the same order, so index 0 is the box.
  f.codepoints = {kMissingGlyph, U' ', U'A'};
  BakedAtlas a;
  a.pixelSize = 8;
  a.ascent = 7;
  a.descent = 2;
  a.lineHeight = 10;
  a.width = 6;
  a.height = 6;
  // Each glyph lists its offsets from the pen (min, then max), its box in the coverage (min, then
  // max) and its advance. The two must agree in size: A is 3 x 4 both as offsets and as the box
  // from (1, 0) to (4, 4). The space is empty and has an advance only.
  a.glyphs = {BakedGlyph{0, -3, 2, 0, 0, 0, 2, 3, 4.0f}, BakedGlyph{0, 0, 0, 0, 0, 0, 0, 0, 3.0f},
              BakedGlyph{0, -4, 3, 0, 1, 0, 4, 4, 5.0f}};
  // The values run from 0 to 245 without wrapping, so every pixel differs and a shifted or swapped
  // one shows when compared.
  for (uint32_t i = 0; i < 36; ++i) a.coverage.push_back(static_cast<uint8_t>(i * 7));
  f.atlases = {a};
  return f;
}
std::vector<uint8_t> SmallBakedFont() {
  return WriteBakedFont(SmallFont());
}
// The 16-byte header and three 4-byte characters come first, which puts the atlas record at byte
// 28.
constexpr size_t kAtlasRecord = 16 + 3 * 4;
// The atlas record is 36 bytes, so the glyphs start at 64.
constexpr size_t kFirstGlyph = kAtlasRecord + 36;
// Three glyphs of 20 bytes, eight 16-bit fields and a float each, end at 124.
constexpr size_t kCoverage = kFirstGlyph + 3 * 20;  // the zlib stream, to the end of the file

TEST(Font, RefusesDamagedBakedFonts) {
  const std::vector<uint8_t> good = SmallBakedFont();
  // The undamaged file has to pass, or the cases below could be refused for a reason other than
  // their damage. A null error pointer is allowed.
  ASSERT_TRUE(ReadBakedFont(good, nullptr));
  // Copies the good file and overwrites one field, low byte first, so with(4, 3) writes 03 00 00
  // 00. Glyph offsets and boxes are 16-bit and need width 2, or the neighbouring field changes
  // too.
  auto with = [&](size_t at, uint32_t value, size_t width = 4) {
    std::vector<uint8_t> b = good;
    for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Messages are matched by a part of their text, so a case refused by a different check fails.
  // Some values aim at arithmetic: a glyph table at 0xfffffff0 plus its 60 bytes wraps to 44 in 32
  // bits and would look valid. Height 8192 declares 6 x 8192 = 49152 bytes, beyond what so short a
  // stream can expand to. 0x7fc00000 is the bit pattern of a NaN and 0xbf800000 that of -1.
  const Case cases[] = {
      {"empty", {}, "shorter than its 16-byte header"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1), "run past the end"},
      {"wrong magic", with(0, 0x21212121), "wrong magic"},
      {"a TrueType file", with(0, 0x00000100), "kestrum-pack bakes fonts"},
      {"future version", with(4, 3), "version 3"},
      {"the plain-coverage version", with(4, 1),
       "version 1 (byte 4), this game reads version 2: pack the content"},
      {"no characters", with(8, 0), "character count 0"},
      {"too many characters", with(8, 0xffffffff), "character count 4294967295"},
      {"characters past the end", with(8, 60000), "the file has"},
      {"too many atlases", with(12, 65), "atlas count 65"},
      {"no box first", with(16, 'B'), "missing-character box"},
      {"characters out of order", with(20, 0), "ascending order at entry 1"},
      {"zero pixel size", with(kAtlasRecord, 0), "pixel size 0"},
      {"huge pixel size", with(kAtlasRecord, 1u << 30), "pixel size 1073741824"},
      {"metrics not finite", with(kAtlasRecord + 4, 0x7fc00000), "not finite"},
      {"zero coverage width", with(kAtlasRecord + 16, 0), "coverage size 0 x 6"},
      {"coverage larger than its stream allows", with(kAtlasRecord + 20, 8192), "cannot come from"},
      {"no compressed coverage", with(kAtlasRecord + 32, 0), "0 bytes of compressed coverage"},
      {"compressed coverage past the end", with(kAtlasRecord + 32, 0xffffffff), "run past the end"},
      {"glyph table past the end", with(kAtlasRecord + 24, 0xfffffff0), "lies outside the file"},
      {"glyph table over the header", with(kAtlasRecord + 24, 0), "lies outside the file"},
      {"coverage past the end", with(kAtlasRecord + 28, static_cast<uint32_t>(good.size() - 4)),
       "run past the end"},
      {"glyph box outside the coverage", with(kFirstGlyph + 12, 7, 2), "outside the coverage"},
      {"glyph box inverted", with(kFirstGlyph + 8, 3, 2), "outside the coverage"},
      {"glyph size unlike its box", with(kFirstGlyph + 4, 9, 2), "differs from its box"},
      {"negative advance", with(kFirstGlyph + 16, 0xbf800000), "advance"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadBakedFont(c.bytes, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    // The same bytes go through the game's entry, which throws where ReadBakedFont returns
    // nothing, and puts the font's name before the message.
    try {
      Font::FromBaked("ui/font", c.bytes);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find("ui/font: "), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// Damage the reader cannot see without inflating: the font loads, the atlas is refused when a
// text first draws with it, its glyphs draw as boxes (spaces stay spaces, advances unchanged),
// and the log names the font and the atlas once.
TEST(Font, AnAtlasWhoseCoverageDoesNotInflateDrawsBoxesAndIsWarnedAboutOnce) {
  const std::vector<uint8_t> good = SmallBakedFont();
  // The stream is the last thing in the file, so its length is whatever follows kCoverage.
  const uint32_t packedSize = static_cast<uint32_t>(good.size() - kCoverage);
  auto with = [&](size_t at, uint32_t value, size_t width = 4) {
    std::vector<uint8_t> b = good;
    for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  // The declared length has to grow along with the file; with only the extra byte appended, the
  // stream's range would still end exactly at its end.
  std::vector<uint8_t> trailing = with(kAtlasRecord + 32, packedSize + 1);
  trailing.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The size cases keep every glyph inside the coverage, or the reader would refuse them at load:
  // height 5 still holds A, which ends at row 4. Taking 6 bytes off the stream removes the 4-byte
  // check sum and 2 bytes of data.
  const Case cases[] = {
      {"not a zlib stream", with(kCoverage, 0xff, 1), "not a sound zlib stream"},
      {"wrong check sum", with(good.size() - 4, 0x12345678),
       "not a sound zlib stream (incorrect data check)"},
      {"declared larger than it inflates", with(kAtlasRecord + 16, 8),
       "inflates to 36 bytes, its size declares 48"},
      {"declared smaller than it inflates", with(kAtlasRecord + 20, 5), "more than the 30 bytes"},
      {"stream cut short", with(kAtlasRecord + 32, packedSize - 6), "ends early"},
      {"bytes after the stream", trailing, "1 bytes follow the end"},
  };
  // The box as the sound font draws it, copied out because the font itself is gone when the lambda
  // returns.
  const Font::Glyph box = [&] {
    float scale = 0.0f;
    return Font::FromBaked("ui/font", good)->AtlasFor(8, scale).glyphs[0];
  }();
  for (const Case& c : cases) {
    const auto read = ReadBakedFont(c.bytes, nullptr);
    ASSERT_TRUE(read) << c.name << ": the damage shows only when inflated";
    // Starts with three bytes in it, so that being empty afterwards shows the failed call cleared
    // it.
    std::vector<uint8_t> coverage(3, 1);
    std::string error;
    EXPECT_FALSE(InflateBakedCoverage(read->atlases[0], coverage, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(coverage.empty()) << c.name;
    // The writer refuses such an atlas too, so damage cannot be passed on into a new file.
    EXPECT_THROW(WriteBakedFont(*read), std::invalid_argument) << c.name << ": written back";

    std::shared_ptr<Font> font = Font::FromBaked("ui/font", c.bytes);
    LogCapture log;
    float scale = 0.0f;
    const Font::Atlas& atlas = font->AtlasFor(8, scale);
    // Asked for a second time to show that the failure is remembered: the count below stays at
    // one.
    font->AtlasFor(8, scale);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << c.name;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "ui/font: atlas 0 (8 px): ")) << c.name;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.message)) << c.name;
    ASSERT_TRUE(atlas.texture) << c.name;
    EXPECT_EQ(atlas.texture->width, 2) << c.name << ": the box's size";
    EXPECT_EQ(atlas.texture->height, 3) << c.name;
    const Font::Glyph& a = atlas.glyphs[font->GlyphIndex(U'A')];
    EXPECT_EQ(a.offsetMin, box.offsetMin) << c.name;
    EXPECT_EQ(a.offsetMax, box.offsetMax) << c.name;
    EXPECT_EQ(a.uvMax, glm::vec2(1.0f)) << c.name;
    EXPECT_EQ(a.advance, 5.0f) << c.name << ": lines keep their widths";
    const Font::Glyph& space = atlas.glyphs[font->GlyphIndex(U' ')];
    EXPECT_EQ(space.offsetMax, space.offsetMin) << c.name << ": a space draws nothing";
  }
}

TEST(Font, AnAtlasIsInflatedToItsCoverageWhenFirstDrawn) {
  const BakedFont source = SmallFont();
  const std::vector<uint8_t> bytes = WriteBakedFont(source);
  std::shared_ptr<Font> font = Font::FromBaked("ui/font", bytes);
  float scale = 0.0f;
  const Font::Atlas& atlas = font->AtlasFor(8, scale);
  ASSERT_TRUE(atlas.texture);
  ASSERT_EQ(atlas.texture->pixels.size(), 36u * 4);
  // Coverage lands in the fourth byte of each pixel, the alpha.
  for (size_t i = 0; i < 36; ++i)
    ASSERT_EQ(atlas.texture->pixels[i * 4 + 3], source.atlases[0].coverage[i]) << i;
  // A's box ends at pixel 4 of 6 both ways. In a refused atlas this would be 1, so it also shows
  // that the real one was used.
  EXPECT_EQ(atlas.glyphs[font->GlyphIndex(U'A')].uvMax, glm::vec2(4.0f / 6.0f));
  // What was read writes back as the same font.
  const auto read = ReadBakedFont(bytes, nullptr);
  ASSERT_TRUE(read);
  // Byte for byte, so reading loses nothing and writing the same font twice gives the same file.
  EXPECT_EQ(WriteBakedFont(*read), bytes);
}

}  // namespace
