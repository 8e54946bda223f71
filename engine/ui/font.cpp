#include "engine/ui/font.h"

#include <algorithm>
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
      a.glyphs.push_back(Glyph{{g.x0, g.y0}, {g.x1, g.y1}, glm::vec2(g.u0, g.v0) / side,
                               glm::vec2(g.u1, g.v1) / side, g.advance});
    }
    font->atlases_.push_back(std::move(a));
    font->coverage_.push_back({static_cast<int>(b.width), static_cast<int>(b.height), std::move(b.coverage)});
  }
  return font;
}

const Font::Atlas& Font::AtlasFor(int pixelSize, float& scale) {
  auto it = std::lower_bound(atlases_.begin(), atlases_.end(), pixelSize,
                             [](const Atlas& a, int size) { return a.pixelSize < size; });
  if (it == atlases_.end()) --it;  // larger than any baked size: the largest, drawn larger
  Atlas& atlas = *it;
  scale = static_cast<float>(std::max(pixelSize, 1)) / static_cast<float>(atlas.pixelSize);
  Coverage& coverage = coverage_[static_cast<size_t>(it - atlases_.begin())];
  if (!atlas.texture) {
    std::vector<uint8_t> rgba(coverage.alpha.size() * 4, 255);
    for (size_t i = 0; i < coverage.alpha.size(); ++i) rgba[i * 4 + 3] = coverage.alpha[i];
    atlas.texture = Texture::FromPixels(coverage.width, coverage.height, rgba);
    atlas.texture->mipmaps = false;
    atlas.texture->repeat = false;
    atlas.texture->path = path + "@" + std::to_string(atlas.pixelSize);
    std::vector<uint8_t>().swap(coverage.alpha);
  }
  return atlas;
}

bool Font::Has(char32_t c) const {
  return c != kMissingGlyph && std::binary_search(codepoints_.begin(), codepoints_.end(), c);
}

size_t Font::GlyphIndex(char32_t c) {
  if (c != kMissingGlyph) {
    auto it = std::lower_bound(codepoints_.begin(), codepoints_.end(), c);
    if (it != codepoints_.end() && *it == c) return static_cast<size_t>(it - codepoints_.begin());
  }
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
                          return std::static_pointer_cast<Asset>(Font::FromBaked(file, bytes));
                        }});
}

}  // namespace engine
