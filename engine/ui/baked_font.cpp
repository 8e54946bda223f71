/*
 * Reads, inflates and writes glyph atlases in the form laid out in the header. ReadBakedFont
 * checks the file header, then the tables, then each atlas with its glyphs, and keeps the coverage
 * compressed. InflateBakedCoverage later unpacks one atlas and finds the damage that shows only
 * then. WriteBakedFont turns the same structures back into bytes and shares CheckAtlasMetrics and
 * CheckGlyph with the reader, so both hold to the same limits. The byte helpers check no bounds,
 * so a range must be checked before it is read.
 */
#include "engine/ui/baked_font.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace engine {
namespace {

constexpr char kFontMagic[4] = {'K', 'F', 'N', 'T'};
constexpr size_t kFontHeaderSize = 16;
// Nine 4-byte fields. The reads in ReadBakedFont and the writes in WriteBakedFont must both add up
// to this.
constexpr size_t kAtlasRecordSize = 36;
// Eight 2-byte fields and one 4-byte float.
constexpr size_t kGlyphRecordSize = 20;

// Assembles the number byte by byte, so neither the host's byte order nor the alignment of the
// data matters. The caller must know that at + 3 is inside the span.
uint32_t FontU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t FontU16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// Takes the bits as they are, so NaN and infinity can come out; the two Check functions refuse
// them.
float FontF32(std::span<const uint8_t> b, size_t at) {
  return std::bit_cast<float>(FontU32(b, at));
}

// Low byte first, the mirror of FontU32: 36 is written as 24 00 00 00 in hex.
void PutFontU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFontU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutFontF32(std::vector<uint8_t>& out, float v) {
  PutFontU32(out, std::bit_cast<uint32_t>(v));
}

// Pads to at least four hex digits, so 65 gives U+0041. Even a full 32-bit value fits: prefix,
// eight digits and terminator take 11 of the 16 bytes.
std::string CodepointName(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// What is wrong with one atlas, or empty. `metrics` checks what a record says of itself,
// glyphs what its glyphs say; both are shared by the reader and the writer.
std::string CheckAtlasMetrics(const BakedAtlas& a) {
  if (a.pixelSize == 0 || a.pixelSize > kMaxBakedPixelSize)
    return "pixel size " + std::to_string(a.pixelSize) + " is outside 1 .. " +
           std::to_string(kMaxBakedPixelSize);
  // The limit grows with the size: at 32 pixels each metric may lie between -128 and 128.
  const float limit = 4.0f * static_cast<float>(a.pixelSize);
  for (float v : {a.ascent, a.descent, a.lineHeight})
    if (!std::isfinite(v) || std::fabs(v) > limit) return "line metrics are not finite or out of range";
  // With both sides capped at 8192, the coverage is at most 67,108,864 bytes.
  if (a.width == 0 || a.height == 0 || a.width > kMaxBakedAtlasSide || a.height > kMaxBakedAtlasSide)
    return "coverage size " + std::to_string(a.width) + " x " + std::to_string(a.height) +
           " is outside 1 .. " + std::to_string(kMaxBakedAtlasSide);
  return {};
}

std::string CheckGlyph(const BakedAtlas& a, const BakedGlyph& g) {
  if (g.u0 > g.u1 || g.v0 > g.v1 || g.u1 > a.width || g.v1 > a.height)
    return "its box lies outside the coverage";
  // The 16-bit fields are promoted to int, so the differences cannot wrap. A box from u 10 to 18
  // needs x1 - x0 to be 8, and as u0 <= u1 holds by now, a mirrored box on screen fails too.
  if (g.x1 - g.x0 != g.u1 - g.u0 || g.y1 - g.y0 != g.v1 - g.v0)
    return "its size on screen differs from its box in the coverage";
  // NaN makes both comparisons false and would slip through them, hence the isfinite test.
  if (!std::isfinite(g.advance) || g.advance < 0.0f || g.advance > 8.0f * static_cast<float>(a.pixelSize))
    return "its advance is not finite or out of range";
  return {};
}

}  // namespace

std::optional<BakedFont> ReadBakedFont(std::span<const uint8_t> bytes, std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<BakedFont> {
    if (error) *error = why;
    return std::nullopt;
  };
  const uint64_t size = bytes.size();
  if (size < kFontHeaderSize)
    return fail("not a baked font: " + std::to_string(size) + " bytes, shorter than its " +
                std::to_string(kFontHeaderSize) + "-byte header");
  if (std::memcmp(bytes.data(), kFontMagic, 4) != 0) {
    // Only chooses a clearer message; the file is refused either way. FontU32 reads the low byte
    // first, so the file bytes 00 01 00 00 appear here as 0x00000100.
    const uint32_t tag = FontU32(bytes, 0);
    const bool ttf =
        tag == 0x00000100u || tag == 0x65757274u || tag == 0x4F54544Fu;  // 00010000, "true", "OTTO"
    return fail(ttf ? "a TrueType/OpenType file, not a baked font (kestrum-pack bakes fonts)"
                    : "not a baked font: wrong magic (bytes 0-3)");
  }
  const uint32_t version = FontU32(bytes, 4);
  // Older and newer versions are both refused, but only an older one gets the advice to pack
  // again.
  if (version != kBakedFontVersion)
    return fail("baked font version " + std::to_string(version) + " (byte 4), this game reads version " +
                std::to_string(kBakedFontVersion) +
                (version < kBakedFontVersion ? ": pack the content again with this kestrum-pack" : ""));
  const uint32_t codepointCount = FontU32(bytes, 8), atlasCount = FontU32(bytes, 12);
  if (codepointCount == 0 || codepointCount > kMaxBakedCodepoints)
    return fail("character count " + std::to_string(codepointCount) + " (byte 8) is outside 1 .. " +
                std::to_string(kMaxBakedCodepoints));
  if (atlasCount == 0 || atlasCount > kMaxBakedAtlases)
    return fail("atlas count " + std::to_string(atlasCount) + " (byte 12) is outside 1 .. " +
                std::to_string(kMaxBakedAtlases));
  // Computed in 64 bits so the sums cannot wrap. With 3 characters and 2 atlases, the records
  // start at 16 + 12 = 28 and the tables end at 28 + 72 = 100.
  const uint64_t atlasTable = kFontHeaderSize + uint64_t{codepointCount} * 4;
  const uint64_t tablesEnd = atlasTable + uint64_t{atlasCount} * kAtlasRecordSize;
  // Comes before the vectors are sized, so the counts are backed by real bytes and the table reads
  // below stay inside the span.
  if (tablesEnd > size)
    return fail("the character and atlas tables need " + std::to_string(tablesEnd) + " bytes, the file has " +
                std::to_string(size));

  BakedFont font;
  font.codepoints.resize(codepointCount);
  for (uint32_t i = 0; i < codepointCount; ++i) {
    font.codepoints[i] = FontU32(bytes, kFontHeaderSize + size_t{i} * 4);
    if (i == 0 && font.codepoints[0] != kMissingGlyph)
      return fail("the first character (byte 16) must be the missing-character box, 0");
    // Equal neighbours fail as well, so each character occurs once and its index picks out one
    // glyph in each atlas.
    if (i > 0 && font.codepoints[i] <= font.codepoints[i - 1])
      return fail("characters are not in ascending order at entry " + std::to_string(i) + " (byte " +
                  std::to_string(kFontHeaderSize + size_t{i} * 4) + ")");
  }

  const uint64_t glyphBytes = uint64_t{codepointCount} * kGlyphRecordSize;
  font.atlases.resize(atlasCount);
  for (uint32_t k = 0; k < atlasCount; ++k) {
    const size_t rec = static_cast<size_t>(atlasTable) + size_t{k} * kAtlasRecordSize;
    const std::string where = "atlas " + std::to_string(k) + " (byte " + std::to_string(rec) + ")";
    BakedAtlas& a = font.atlases[k];
    a.pixelSize = FontU32(bytes, rec);
    a.ascent = FontF32(bytes, rec + 4);
    a.descent = FontF32(bytes, rec + 8);
    a.lineHeight = FontF32(bytes, rec + 12);
    a.width = FontU32(bytes, rec + 16);
    a.height = FontU32(bytes, rec + 20);
    // Held in 64 bits so that adding a length to an offset near 4 GiB gives a large sum that fails
    // the checks below, not a small wrapped one that passes.
    const uint64_t glyphsAt = FontU32(bytes, rec + 24), coverageAt = FontU32(bytes, rec + 28);
    const uint64_t packedBytes = FontU32(bytes, rec + 32);
    // Has to precede the glyph checks, which use this atlas's pixel size, width and height as
    // their limits.
    if (std::string why = CheckAtlasMetrics(a); !why.empty()) return fail(where + ": " + why);
    if (k > 0 && a.pixelSize <= font.atlases[k - 1].pixelSize)
      return fail(where + ": pixel sizes are not in ascending order");
    if (glyphsAt < tablesEnd || glyphsAt + glyphBytes > size)
      return fail(where + ": its glyph table at byte " + std::to_string(glyphsAt) + " lies outside the file");
    if (packedBytes == 0 || coverageAt < tablesEnd || coverageAt + packedBytes > size)
      return fail(where + ": its " + std::to_string(packedBytes) + " bytes of compressed coverage at byte " +
                  std::to_string(coverageAt) + " run past the end of the file");
    const uint64_t coverageBytes = uint64_t{a.width} * a.height;
    // A 1024 x 1024 atlas is 1,048,576 bytes, so at 1040 to one it needs at least 1009 compressed
    // bytes to pass.
    if (coverageBytes > packedBytes * kMaxBakedInflateRatio)
      return fail(where + ": its coverage of " + std::to_string(a.width) + " x " + std::to_string(a.height) +
                  " bytes cannot come from " + std::to_string(packedBytes) + " compressed bytes");
    a.glyphs.resize(codepointCount);
    for (uint32_t i = 0; i < codepointCount; ++i) {
      const size_t at = static_cast<size_t>(glyphsAt) + size_t{i} * kGlyphRecordSize;
      BakedGlyph& g = a.glyphs[i];
      // The cast restores the sign: a stored 0xFFFE becomes -2, a box edge two pixels left of the
      // pen.
      g.x0 = static_cast<int16_t>(FontU16(bytes, at));
      g.y0 = static_cast<int16_t>(FontU16(bytes, at + 2));
      g.x1 = static_cast<int16_t>(FontU16(bytes, at + 4));
      g.y1 = static_cast<int16_t>(FontU16(bytes, at + 6));
      g.u0 = FontU16(bytes, at + 8);
      g.v0 = FontU16(bytes, at + 10);
      g.u1 = FontU16(bytes, at + 12);
      g.v1 = FontU16(bytes, at + 14);
      g.advance = FontF32(bytes, at + 16);
      if (std::string why = CheckGlyph(a, g); !why.empty())
        return fail(where + ", glyph " + CodepointName(font.codepoints[i]) + " (byte " + std::to_string(at) +
                    "): " + why);
    }
    // The font owns this copy, so it does not depend on the input bytes once the function has
    // returned.
    a.packed.assign(bytes.begin() + static_cast<std::ptrdiff_t>(coverageAt),
                    bytes.begin() + static_cast<std::ptrdiff_t>(coverageAt + packedBytes));
  }
  return font;
}

bool InflateBakedCoverage(const BakedAtlas& atlas, std::vector<uint8_t>& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    // Swapping with an empty vector gives the memory back, which clear() need not do. The caller
    // finds out empty after a failure.
    std::vector<uint8_t>().swap(out);
    return false;
  };
  const uint64_t declared = uint64_t{atlas.width} * atlas.height;
  // Repeats the reader's limits because an atlas can also arrive through WriteBakedFont without
  // having been read from a file. They must hold before the resize below, and the compressed size
  // must fit zlib's 32-bit input count.
  if (atlas.width > kMaxBakedAtlasSide || atlas.height > kMaxBakedAtlasSide || atlas.packed.empty() ||
      atlas.packed.size() > UINT32_MAX || declared > atlas.packed.size() * kMaxBakedInflateRatio)
    return fail("its coverage of " + std::to_string(atlas.width) + " x " + std::to_string(atlas.height) +
                " bytes cannot come from " + std::to_string(atlas.packed.size()) + " compressed bytes");
  out.resize(static_cast<size_t>(declared));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return fail("the coverage cannot be inflated: zlib would not start");
  // zlib may declare next_in without const, but inflate only reads through it.
  z.next_in = const_cast<Bytef*>(atlas.packed.data());
  z.avail_in = static_cast<uInt>(atlas.packed.size());
  // One byte more than declared, so a stream that holds more is told from one that fits.
  uint8_t extra = 0;
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH asks for the whole stream in one call, which works because the full output buffer is
  // already there.
  int rc = inflate(&z, Z_FINISH);
  // The output is full, input remains and the stream has not ended. If it goes on to fill the
  // extra byte, total_out becomes declared + 1 and the size check below reports it.
  if (rc == Z_BUF_ERROR && z.avail_out == 0 && z.avail_in > 0) {
    z.next_out = &extra;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
  }
  // The results are taken out of z before it is closed, so the returns below have nothing left to
  // release.
  const uint64_t produced = z.total_out;
  const uInt leftIn = z.avail_in;
  const std::string message = z.msg ? z.msg : "";
  inflateEnd(&z);
  if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
    return fail("its compressed coverage is not a sound zlib stream" +
                (message.empty() ? "" : " (" + message + ")"));
  if (rc == Z_MEM_ERROR) return fail("out of memory inflating its coverage");
  // Tested before the Z_STREAM_END check: an oversized stream may not have reached its end either,
  // and would be reported as ending early.
  if (produced > declared)
    return fail("its coverage inflates to more than the " + std::to_string(declared) +
                " bytes its size declares");
  if (rc != Z_STREAM_END)
    return fail("its compressed coverage ends early: " + std::to_string(produced) + " of " +
                std::to_string(declared) + " bytes");
  // A stream can end properly and still be too short: a 4 x 4 atlas needs 16 bytes, so one that
  // finishes after 12 fails here.
  if (produced != declared)
    return fail("its coverage inflates to " + std::to_string(produced) + " bytes, its size declares " +
                std::to_string(declared));
  // inflate stops at the end of the stream, so whatever follows it is still counted in avail_in.
  if (leftIn != 0) return fail(std::to_string(leftIn) + " bytes follow the end of its compressed coverage");
  return true;
}

// Works in two passes. The first checks the font and settles each atlas's compressed bytes, which
// fixes the offsets; the second writes front to back with no need to return and patch them. A
// broken rule throws before any output is built.
std::vector<uint8_t> WriteBakedFont(const BakedFont& font) {
  // Does not return, so the code after a call to it can rely on the rule just checked.
  const auto bad = [](const std::string& why) { throw std::invalid_argument("baked font: " + why); };
  const size_t n = font.codepoints.size();
  if (n == 0 || n > kMaxBakedCodepoints) bad("character count out of range");
  if (font.atlases.empty() || font.atlases.size() > kMaxBakedAtlases) bad("atlas count out of range");
  if (font.codepoints[0] != kMissingGlyph) bad("the first character must be the missing-character box");
  for (size_t i = 1; i < n; ++i)
    if (font.codepoints[i] <= font.codepoints[i - 1]) bad("characters are not strictly ascending");
  // Position of the next free byte, starting just past the tables.
  uint64_t offset = kFontHeaderSize + n * 4 + font.atlases.size() * kAtlasRecordSize;
  std::vector<std::pair<uint64_t, uint64_t>> places;  // glyphs, coverage
  std::vector<std::vector<uint8_t>> packed;           // per atlas
  for (size_t k = 0; k < font.atlases.size(); ++k) {
    const BakedAtlas& a = font.atlases[k];
    if (std::string why = CheckAtlasMetrics(a); !why.empty()) bad("atlas " + std::to_string(k) + ": " + why);
    if (k > 0 && a.pixelSize <= font.atlases[k - 1].pixelSize) bad("pixel sizes are not strictly ascending");
    if (a.glyphs.size() != n) bad("atlas " + std::to_string(k) + ": glyph count does not match");
    for (const BakedGlyph& g : a.glyphs)
      if (std::string why = CheckGlyph(a, g); !why.empty())
        bad("atlas " + std::to_string(k) + ": a glyph: " + why);
    // Without plain coverage the stored stream is reused, so a font straight from ReadBakedFont is
    // not compressed again. The trial inflation serves only as a check and its output is dropped.
    if (a.coverage.empty()) {
      std::vector<uint8_t> check;
      std::string why;
      if (!InflateBakedCoverage(a, check, &why)) bad("atlas " + std::to_string(k) + ": " + why);
      packed.push_back(a.packed);
    } else {
      if (a.coverage.size() != uint64_t{a.width} * a.height)
        bad("atlas " + std::to_string(k) + ": coverage count does not match");
      // compressBound gives the worst-case size for the buffer; compress2 then puts the real size
      // in length, and the resize cuts off the rest.
      uLongf length = compressBound(static_cast<uLong>(a.coverage.size()));
      std::vector<uint8_t> z(length);
      if (compress2(z.data(), &length, a.coverage.data(), static_cast<uLong>(a.coverage.size()),
                    Z_BEST_COMPRESSION) != Z_OK)
        bad("atlas " + std::to_string(k) + ": the coverage cannot be compressed");
      z.resize(length);
      packed.push_back(std::move(z));
    }
    // Glyphs first, coverage right behind. With 3 characters and 2 atlases the first glyphs go to
    // byte 100 and their coverage to 160; if that takes 50 bytes, the second atlas starts at 210.
    places.emplace_back(offset, offset + n * kGlyphRecordSize);
    offset += n * kGlyphRecordSize + packed.back().size();
  }
  // Offsets and sizes are stored as 32-bit numbers, so the total must fit before the casts below.
  if (offset > UINT32_MAX) bad("more than 4 GiB");

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(offset));
  for (char c : kFontMagic) out.push_back(static_cast<uint8_t>(c));
  PutFontU32(out, kBakedFontVersion);
  PutFontU32(out, static_cast<uint32_t>(n));
  PutFontU32(out, static_cast<uint32_t>(font.atlases.size()));
  for (char32_t c : font.codepoints) PutFontU32(out, static_cast<uint32_t>(c));
  for (size_t k = 0; k < font.atlases.size(); ++k) {
    const BakedAtlas& a = font.atlases[k];
    PutFontU32(out, a.pixelSize);
    PutFontF32(out, a.ascent);
    PutFontF32(out, a.descent);
    PutFontF32(out, a.lineHeight);
    PutFontU32(out, a.width);
    PutFontU32(out, a.height);
    PutFontU32(out, static_cast<uint32_t>(places[k].first));
    PutFontU32(out, static_cast<uint32_t>(places[k].second));
    PutFontU32(out, static_cast<uint32_t>(packed[k].size()));
  }
  // Must follow the same order as the loop that filled places, glyphs and then stream for each
  // atlas, or the offsets already written would point at the wrong bytes.
  for (size_t k = 0; k < font.atlases.size(); ++k) {
    for (const BakedGlyph& g : font.atlases[k].glyphs) {
      for (int16_t v : {g.x0, g.y0, g.x1, g.y1}) PutFontU16(out, static_cast<uint16_t>(v));
      for (uint16_t v : {g.u0, g.v0, g.u1, g.v1}) PutFontU16(out, v);
      PutFontF32(out, g.advance);
    }
    out.insert(out.end(), packed[k].begin(), packed[k].end());
  }
  return out;
}

}  // namespace engine
