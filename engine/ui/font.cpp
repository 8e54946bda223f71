#include "engine/ui/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <stb_truetype.h>

namespace engine {

struct Font::Info {
  stbtt_fontinfo font{};
};

namespace {

uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// A table tag for messages; bytes outside printable ASCII are shown as '?'.
std::string Tag(std::span<const uint8_t> b, size_t at) {
  std::string tag;
  for (size_t i = 0; i < 4; ++i)
    tag += (b[at + i] >= 32 && b[at + i] < 127) ? static_cast<char>(b[at + i]) : '?';
  return tag;
}

struct Table {
  size_t offset = 0;
  size_t length = 0;
  bool present = false;
};

// Throws LoadError with what is wrong; on return every table stb reads lies inside the bytes and
// every glyph of "loca" inside "glyf".
void CheckFont(std::string_view file, std::span<const uint8_t> b) {
  auto fail = [file](const std::string& why) {
    throw LoadError(std::string(file) + ": not a usable TrueType font: " + why);
  };
  if (b.size() < 12) fail(std::to_string(b.size()) + " bytes, shorter than a font header");
  const uint32_t version = U32(b, 0);
  if (version == 0x4F54544F) fail("CFF outlines (OpenType 'OTTO') are not supported");
  if (version != 0x00010000 && version != 0x74727565) fail("no TrueType signature");
  const size_t numTables = U16(b, 4);
  if (12 + numTables * 16 > b.size()) fail("the table directory runs past the end");
  Table cmap, head, hhea, hmtx, maxp, loca, glyf, kern;
  const std::pair<const char*, Table*> wanted[] = {{"cmap", &cmap}, {"head", &head}, {"hhea", &hhea},
                                                   {"hmtx", &hmtx}, {"maxp", &maxp}, {"loca", &loca},
                                                   {"glyf", &glyf}, {"kern", &kern}};
  for (size_t i = 0; i < numTables; ++i) {
    const size_t rec = 12 + i * 16;
    const uint64_t offset = U32(b, rec + 8), length = U32(b, rec + 12);
    if (offset + length > b.size()) fail("table '" + Tag(b, rec) + "' runs past the end");
    for (const auto& [tag, table] : wanted)
      if (std::memcmp(&b[rec], tag, 4) == 0)
        *table = {static_cast<size_t>(offset), static_cast<size_t>(length), true};
  }
  for (const auto& [tag, table] : wanted)
    if (!table->present && std::strcmp(tag, "kern") != 0) fail(std::string("no '") + tag + "' table");
  if (head.length < 54 || hhea.length < 36 || maxp.length < 6) fail("a header table is too short");
  const int locFormat = static_cast<int16_t>(U16(b, head.offset + 50));
  const size_t numGlyphs = U16(b, maxp.offset + 4);
  const size_t longMetrics = U16(b, hhea.offset + 34);
  if (numGlyphs == 0 || longMetrics == 0 || hmtx.length < longMetrics * 4) fail("no glyph metrics");
  if (locFormat != 0 && locFormat != 1) fail("unknown 'loca' format");
  const size_t entry = locFormat ? 4 : 2;
  if (loca.length < (numGlyphs + 1) * entry) fail("'loca' is shorter than the glyph count");
  size_t previous = 0;
  for (size_t g = 0; g <= numGlyphs; ++g) {
    const size_t at = loca.offset + g * entry;
    const size_t offset = locFormat ? U32(b, at) : size_t{U16(b, at)} * 2;
    if (offset > glyf.length || offset < previous)
      fail("glyph " + std::to_string(g) + " lies outside 'glyf'");
    if (g > 0 && offset != previous && offset - previous < 10)
      fail("glyph " + std::to_string(g - 1) + " is cut short");
    previous = offset;
  }
  if (cmap.length < 4) fail("'cmap' is too short");
  const size_t subtables = U16(b, cmap.offset + 2);
  if (4 + subtables * 8 > cmap.length) fail("the 'cmap' records run past the table");
  for (size_t i = 0; i < subtables; ++i)
    if (U32(b, cmap.offset + 4 + i * 8 + 4) + 4 > cmap.length)
      fail("a 'cmap' subtable lies outside the table");
}

}  // namespace

Font::~Font() = default;

std::shared_ptr<Font> Font::FromTtf(std::string_view file, std::vector<uint8_t> bytes) {
  CheckFont(file, bytes);
  std::shared_ptr<Font> font(new Font());
  font->path = std::string(file);
  font->bytes_ = std::move(bytes);
  font->info_ = std::make_unique<Info>();
  if (!stbtt_InitFont(&font->info_->font, font->bytes_.data(), 0))
    throw LoadError(std::string(file) + ": not a usable TrueType font: stb_truetype refuses it");
  return font;
}

size_t Font::GlyphIndex(char32_t c) {
  if (c < kFirstChar || c > kLastChar) c = U'?';
  return static_cast<size_t>(c - kFirstChar);
}

const Font::Atlas& Font::AtlasFor(int pixelSize, uint64_t frame) {
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  if (auto it = atlases_.find(pixelSize); it != atlases_.end()) {
    it->second->lastUsedFrame = std::max(it->second->lastUsedFrame, frame);
    return *it->second;
  }
  if (atlases_.size() >= kMaxAtlases) {
    auto oldest = atlases_.end();
    for (auto it = atlases_.begin(); it != atlases_.end(); ++it)
      if (it->second->lastUsedFrame < frame &&
          (oldest == atlases_.end() || it->second->lastUsedFrame < oldest->second->lastUsedFrame))
        oldest = it;
    if (oldest != atlases_.end()) atlases_.erase(oldest);  // never one this frame's quads still point at
  }

  auto atlas = std::make_unique<Atlas>();
  atlas->pixelSize = pixelSize;
  atlas->lastUsedFrame = frame;
  const stbtt_fontinfo& info = info_->font;
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
  atlas->ascent = static_cast<float>(ascent) * scale;
  atlas->descent = static_cast<float>(-descent) * scale;
  atlas->lineHeight = static_cast<float>(ascent - descent + lineGap) * scale;

  std::array<stbtt_packedchar, kGlyphCount> packed{};
  std::vector<uint8_t> coverage;
  int side = 64;
  for (;; side *= 2) {
    coverage.assign(static_cast<size_t>(side) * side, 0);
    stbtt_pack_context pack;
    bool fitted = false;
    if (stbtt_PackBegin(&pack, coverage.data(), side, side, 0, 1, nullptr)) {
      fitted = stbtt_PackFontRange(&pack, bytes_.data(), 0, STBTT_POINT_SIZE(static_cast<float>(pixelSize)),
                                   static_cast<int>(kFirstChar), static_cast<int>(kGlyphCount),
                                   packed.data()) != 0;
      stbtt_PackEnd(&pack);
    }
    if (fitted || side >= 4096)
      break;  // 4096 holds the largest size; past it glyphs that did not fit stay blank
  }
  std::vector<uint8_t> rgba(coverage.size() * 4, 255);
  for (size_t i = 0; i < coverage.size(); ++i) rgba[i * 4 + 3] = coverage[i];
  atlas->texture = Texture::FromPixels(side, side, rgba);
  atlas->texture->mipmaps = false;
  atlas->texture->repeat = false;
  atlas->texture->path = path + "@" + std::to_string(pixelSize);
  for (size_t i = 0; i < kGlyphCount; ++i) {
    float x = 0.0f, y = 0.0f;
    stbtt_aligned_quad q;
    stbtt_GetPackedQuad(packed.data(), side, side, static_cast<int>(i), &x, &y, &q, 1);
    Glyph& g = atlas->glyphs[i];
    g.offsetMin = {q.x0, q.y0};
    g.offsetMax = {q.x1, q.y1};
    g.uvMin = {q.s0, q.t0};
    g.uvMax = {q.s1, q.t1};
    g.advance = x;
  }
  return *atlases_.emplace(pixelSize, std::move(atlas)).first->second;
}

char32_t NextCodepoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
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
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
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
                          return std::static_pointer_cast<Asset>(
                              Font::FromTtf(file, std::vector<uint8_t>(bytes.begin(), bytes.end())));
                        }});
}

}  // namespace engine
