#pragma once
// The bake step of kestrum-pack: the game reads no font or image format of the outside world, so
// TrueType fonts become glyph atlases (engine/ui/baked_font.h, rendered with FreeType) and PNG
// sprites become plain pixels (engine/render/baked_image.h, decoded with libpng) here, where a
// broken file stops the tool with its name instead of reaching a player's device.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Package;
}

namespace pack {

// How fonts are baked beyond what the content asks. The defaults bake every size exactly at full
// coverage depth; the browser's package, which every first visit downloads, trades a little of
// both for bytes (kestrum-pack --font-size-ratio, --font-levels).
struct FontBakeOptions {
  // A size within this ratio below a larger baked size is drawn from the larger atlas, scaled
  // down (1: every size its own atlas). At most kMaxFontSizeRatio: further down text blurs.
  float sizeRatio = 1.0f;
  // The coverage keeps this many evenly spaced levels (2 to 256); fewer levels deflate smaller,
  // and 16 are past what an eye tells apart on a glyph's edge.
  int coverageLevels = 256;
};
inline constexpr float kMaxFontSizeRatio = 2.0f;

// What the content draws with text: the characters and font sizes (canvas units) of every Text
// in the templates and scenes.
struct TextUsage {
  std::vector<char32_t> characters;  // ascending, unique; control characters left out
  std::vector<int> fontSizes;        // ascending, unique
  // The assets list the code's own drawn strings (kDrawnStringsEntry): then the fonts hold only
  // the characters drawn, else every printable ASCII character besides the content's.
  bool drawnListed = false;
  FontBakeOptions bake;  // set by the caller: ScanTextUsage leaves the defaults
};

// The code's own strings the game draws (numbers, "+2", combo words, "LEVEL N", knife names...),
// one per line, '#' starting a comment: beside the templates' texts, what the fonts are cut to.
inline constexpr std::string_view kDrawnStringsEntry = "ui/fonts/drawn_strings.txt";

// Reads every "*.prefab.json" and "*.scene.json" of the asset folder (files that do not parse
// are left to the template checks, which name them), and the list of the code's drawn strings.
TextUsage ScanTextUsage(engine::Package& assets);

// The pixel sizes a font is baked at for the font sizes of the pages: each at the UI's reference
// resolution and at half, three quarters and one and a half it (a screen of one and a half the
// reference, a phone of pixel ratio 3, is the largest drawn sharp; text on larger screens is
// scaled up). Twice the reference went: its atlases were over half the package's download.
// With a `sizeRatio` above 1, a size that a larger kept size covers within the ratio goes (the
// larger one draws it), the largest always kept, so no text is drawn from a smaller atlas.
std::vector<int> BakedPixelSizes(const std::vector<int>& fontSizes, float sizeRatio = 1.0f);

// Quantizes 8-bit coverage to `levels` evenly spaced values, 0 and 255 kept.
void QuantizeCoverage(std::span<uint8_t> coverage, int levels);

struct FontBake {
  std::vector<uint8_t> bytes;         // the baked form
  std::vector<char32_t> notInFont;    // characters asked for that the font has no glyph for
};

// Renders `usage`'s characters (and, when the drawn strings are not listed, printable ASCII) at BakedPixelSizes(usage.fontSizes) (the
// text default size when the content has no text). None, with a message naming `file`, when
// FreeType refuses the font or a glyph.
std::optional<FontBake> BakeFont(std::string_view file, std::span<const uint8_t> ttf, const TextUsage& usage,
                                 std::string* error);

// Decodes a PNG into the baked pixel form (RGBA8). None, with a message naming `file`, when it is
// not a sound PNG or larger than the form allows.
std::optional<std::vector<uint8_t>> BakeImage(std::string_view file, std::span<const uint8_t> png,
                                              std::string* error);

// Bakes an asset of the given kind ("font", "texture"); other kinds come back as they are.
// False with a message naming `file` when it cannot be baked.
bool BakeAsset(std::string_view kind, std::string_view file, std::vector<uint8_t>& bytes, const TextUsage& usage,
               std::vector<std::string>& warnings, std::string* error);

// The asset kind a file of the package's resources bakes as, by its suffix ("font" for .ttf,
// "texture" for .png), or empty.
std::string_view BakedKindOf(std::string_view entry);

}  // namespace pack
