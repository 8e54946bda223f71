#pragma once
// The baked font form: glyph atlases that kestrum-pack renders from a TrueType font, one per
// pixel size, so the game parses no font file. All numbers little-endian; offsets count from the
// start of the file:
//
//   0  "KFNT"                 magic
//   4  u32 version            2
//   8  u32 codepointCount     1 .. kMaxBakedCodepoints
//  12  u32 atlasCount         1 .. kMaxBakedAtlases
//  16  u32 codepoints[codepointCount]   strictly ascending; the first is kMissingGlyph (the box)
//      atlas records[atlasCount], 36 bytes each, pixel sizes strictly ascending:
//        u32 pixelSize, f32 ascent, f32 descent, f32 lineHeight (pixels),
//        u32 width, u32 height (of the coverage), u32 glyphsOffset, u32 coverageOffset,
//        u32 coverageSize (bytes of the zlib stream at coverageOffset)
//      at glyphsOffset: codepointCount glyphs of 20 bytes, in codepoint order:
//        i16 x0, y0, x1, y1 (pixels from the pen on the baseline, y down),
//        u16 u0, v0, u1, v1 (the glyph's box in the coverage, in pixels), f32 advance (pixels)
//      at coverageOffset: a zlib stream of exactly width * height bytes of coverage, top row first
//
// Each atlas's coverage is compressed on its own so a font is read as a copy of its compressed
// bytes, and only the atlases a text actually draws with are ever inflated (most sizes are for
// screens other than this one). Version 1 stored the coverage plain; it is refused.
//
// Every count is capped, every table must lie inside the file, every glyph box inside its
// atlas, and an atlas's declared size (width * height) within what its stream can inflate to,
// so a damaged file is refused with a message and never read out of bounds. A stream whose
// damage shows only when inflated is refused then, by InflateBakedCoverage.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

inline constexpr uint32_t kBakedFontVersion = 2;
inline constexpr uint32_t kMaxBakedCodepoints = 65536;
inline constexpr uint32_t kMaxBakedAtlases = 64;
inline constexpr uint32_t kMaxBakedPixelSize = 1024;
inline constexpr uint32_t kMaxBakedAtlasSide = 8192;
// Deflate cannot do better than about 1032:1, so an atlas claiming more than this many bytes
// per compressed byte is damaged; the check keeps a forged size from becoming an allocation.
inline constexpr uint64_t kMaxBakedInflateRatio = 1040;
// The slot drawn for a character the atlases do not hold: a hollow box.
inline constexpr char32_t kMissingGlyph = 0;

struct BakedGlyph {
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // pixels from the pen, y down; x1 - x0 == u1 - u0
  uint16_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // coverage pixels; u0 == u1 for a glyph with no ink
  float advance = 0.0f;                     // pixels
};

struct BakedAtlas {
  uint32_t pixelSize = 0;  // em size in pixels
  float ascent = 0.0f;     // pixels above the baseline
  float descent = 0.0f;    // pixels below it (positive)
  float lineHeight = 0.0f;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<BakedGlyph> glyphs;  // one per codepoint
  // width * height bytes. What WriteBakedFont compresses; ReadBakedFont leaves it empty and
  // keeps `packed` instead (InflateBakedCoverage makes it).
  std::vector<uint8_t> coverage;
  // The zlib stream of the coverage as read; WriteBakedFont writes it as is when `coverage` is
  // empty (after checking it inflates to width * height bytes).
  std::vector<uint8_t> packed;
};

struct BakedFont {
  std::vector<char32_t> codepoints;  // strictly ascending, codepoints[0] == kMissingGlyph
  std::vector<BakedAtlas> atlases;   // pixel sizes strictly ascending
};

// Reads the form; none, with what is wrong (the byte, atlas or glyph at fault) in `error`, when
// the bytes are not a sound baked font. A pure function over bytes: it never reads past the span.
std::optional<BakedFont> ReadBakedFont(std::span<const uint8_t> bytes, std::string* error);

// Inflates an atlas's `packed` stream into `out` (resized to width * height): false, with what
// is wrong with the stream in `error`, when it is not a sound zlib stream of exactly that size.
// One allocation, of the declared size, which the reader has already bounded.
bool InflateBakedCoverage(const BakedAtlas& atlas, std::vector<uint8_t>& out, std::string* error);

// Writes a font in the form; throws std::invalid_argument when it breaks a rule ReadBakedFont
// checks, so the tool never writes what the game would refuse.
std::vector<uint8_t> WriteBakedFont(const BakedFont& font);

}  // namespace engine
