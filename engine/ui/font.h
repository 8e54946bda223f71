#pragma once
// A TrueType font (kind "font", ".ttf"): the file's bytes, and glyph atlases baked from them with
// stb_truetype, one per pixel size, on first use. The atlas covers printable ASCII; any other
// character draws as '?'. Atlases are RGBA textures, white with the glyph coverage in alpha, so a
// text's colour multiplies them.
//
// stb_truetype trusts the file it reads, so a font is checked where it enters: the table
// directory, the tables stb reads and every glyph's place in "glyf" must lie inside the bytes.
// Pairs are not kerned: stb's kerning walks the GPOS table, which it reads without bounds.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/texture.h"
#include "engine/serial/asset.h"

namespace engine {

class Font final : public Asset {
 public:
  static constexpr char32_t kFirstChar = 32;  // ' '
  static constexpr char32_t kLastChar = 126;  // '~'
  static constexpr size_t kGlyphCount = kLastChar - kFirstChar + 1;

  struct Glyph {
    glm::vec2 offsetMin{0.0f};  // pixels from the pen on the baseline, y down
    glm::vec2 offsetMax{0.0f};
    glm::vec2 uvMin{0.0f};
    glm::vec2 uvMax{0.0f};
    float advance = 0.0f;  // pixels
  };
  struct Atlas {
    int pixelSize = 0;  // em size in pixels
    float ascent = 0;   // pixels above the baseline
    float descent = 0;  // pixels below it (positive)
    float lineHeight = 0;
    std::shared_ptr<Texture> texture;
    std::array<Glyph, kGlyphCount> glyphs;
    uint64_t lastUsedFrame = 0;
  };

  // Checks and keeps the bytes; throws LoadError naming `file` when they are not a usable font.
  static std::shared_ptr<Font> FromTtf(std::string_view file, std::vector<uint8_t> bytes);
  ~Font() override;

  // The atlas of a pixel size (clamped to 1..kMaxPixelSize), baked on first use. A few sizes are
  // kept; the one unused longest goes when a new one is needed, never one used this frame.
  const Atlas& AtlasFor(int pixelSize, uint64_t frame = 0);
  // Index into Atlas::glyphs for a character ('?' for one the atlas does not cover).
  static size_t GlyphIndex(char32_t c);
  size_t AtlasCount() const { return atlases_.size(); }

  static constexpr int kMaxPixelSize = 256;
  static constexpr size_t kMaxAtlases = 8;

 private:
  Font() = default;
  struct Info;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<Info> info_;  // stbtt_fontinfo, which points into bytes_
  std::map<int, std::unique_ptr<Atlas>> atlases_;
};

// Registers the "font" asset kind (".ttf", or the path as given). Idempotent.
void RegisterFontKind();

// Decodes one UTF-8 character at `i` and moves past it; a malformed byte reads as U+FFFD.
char32_t NextCodepoint(std::string_view text, size_t& i);

}  // namespace engine
