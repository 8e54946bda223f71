#pragma once
// A font (kind "font"): the glyph atlases kestrum-pack baked from a TrueType file (see
// baked_font.h), one per pixel size. The game parses no font file: what it draws comes from
// those atlases only. A text asks for the atlas of its size on screen and gets the nearest baked
// one with the scale that maps it there; the tool bakes the sizes the pages draw, so at the
// usual screen scales the scale is 1 and glyphs sit on whole pixels.
//
// A character the atlases do not hold draws as a hollow box and is warned about once, so a
// missing glyph is seen on screen and in the log rather than vanishing.
//
// Atlases are RGBA textures, white with the glyph coverage in alpha, so a text's colour
// multiplies them; each is inflated from its compressed coverage the first time it is drawn,
// so only the sizes this screen uses cost time or memory. An atlas whose coverage turns out to
// be damaged then draws every glyph as a hollow box (advances kept, so lines do not move) and
// is warned about once, naming the font and the atlas.
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/texture.h"
#include "engine/serial/asset.h"

namespace engine {

class Font final : public Asset {
 public:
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
    std::shared_ptr<Texture> texture;  // none until AtlasFor first returns the atlas
    std::vector<Glyph> glyphs;         // one per character of the font, GlyphIndex order
  };

  // Reads the baked form; throws LoadError naming `file` and what is wrong when it is not sound.
  static std::shared_ptr<Font> FromBaked(std::string_view file, std::span<const uint8_t> bytes);

  // The atlas to draw `pixelSize` with: the baked size itself when there is one, else the
  // smallest larger one (drawn smaller), else the largest. `scale` maps its pixels to the
  // requested ones (1 for an exact size).
  const Atlas& AtlasFor(int pixelSize, float& scale);
  // Index into Atlas::glyphs for a character: the box for one the font does not hold (warned
  // about once per character).
  size_t GlyphIndex(char32_t c);
  bool Has(char32_t c) const;
  std::vector<int> PixelSizes() const;
  size_t AtlasCount() const { return atlases_.size(); }

 private:
  Font() = default;
  std::vector<char32_t> codepoints_;  // ascending; [0] is the box
  std::vector<Atlas> atlases_;        // ascending pixel sizes
  struct Coverage {
    uint32_t width = 0;  // 1 .. kMaxBakedAtlasSide, as the reader checked
    uint32_t height = 0;
    std::vector<uint8_t> packed;  // the zlib stream; emptied once the atlas's texture is made
  };
  void MakeTexture(size_t atlas);
  std::vector<Coverage> coverage_;  // per atlas
  std::set<char32_t> warned_;  // missing characters already in the log
};

// Registers the "font" asset kind (the path as given, or ".ttf": the pack tool stores the baked
// form under the font's own name). Idempotent.
void RegisterFontKind();

// Decodes one UTF-8 character at `i` and moves past it; a malformed byte reads as U+FFFD.
char32_t NextCodepoint(std::string_view text, size_t& i);

}  // namespace engine
