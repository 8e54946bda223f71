// The pack tool's bake step end to end: a broken font or sprite in the sources stops the tool
// with the file named and nothing written; a damaged baked file in a bundle is refused by the
// game's reader with the asset named, and nothing crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/bundles/asset_bundle.h"
#include "engine/io/package.h"
#include "tools/pack/bake.h"
#include "engine/bundles/bundle_writer.h"
#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "engine/ui/baked_font.h"
#include "engine/ui/font.h"
#include "engine/ui/register_ui.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

void Overwrite(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(PackBake, ABrokenFontOrSpriteStopsTheToolNamingTheFile) {
  const fs::path source = fs::path(KESTRUM_SOURCE_DIR) / "assets";
  struct Case {
    const char* name;
    const char* file;          // damaged, relative to the asset folder
    std::string bytes;         // what it is replaced with
    const char* message;
  };
  const Case cases[] = {
      {"font cut short", "ui/fonts/DejaVuSans-Bold.ttf", std::string("\0\1\0\0\0\x10", 6), "not a usable font"},
      {"sprite not a PNG", "ui/sprites/round.png", "GIF89a", "not a usable PNG image"},
      {"sprite cut short", "ui/sprites/round.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "not a usable PNG image"},
      {"resource sprite broken", "resources/textures/wood.png", "\x89PNG\r\n\x1a\nbroken", "not a usable PNG image"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path dir = testing_support::TempDir() / std::to_string(n++);
    fs::create_directories(dir);
    fs::copy(source, dir / "assets", fs::copy_options::recursive);
    fs::create_directories((dir / "assets" / c.file).parent_path());
    Overwrite(dir / "assets" / c.file, c.bytes);
    const auto r = testing_support::PackAssets(KESTRUM_PACK, dir / "assets", dir / "out.zip");
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.file), std::string::npos) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
    EXPECT_FALSE(fs::exists(dir / "out.zip")) << c.name;
  }
}

TEST(PackBake, ADamagedBakedFontInABundleIsRefusedWithItsName) {
  engine::Runtime rt;
  engine::RegisterUiComponents();
  // A character count far too large.
  const auto version = static_cast<uint8_t>(engine::kBakedFontVersion);
  const std::vector<uint8_t> damaged = {'K', 'F', 'N', 'T', version, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0};
  engine::BundleWriter writer("Assets.Common");
  writer.Add("font", "font", damaged);
  std::string error;
  auto bundle = engine::AssetBundle::LoadFromMemory(writer.Build(), &error);
  ASSERT_TRUE(bundle) << error;
  engine::LogCapture log;
  EXPECT_FALSE(bundle->LoadAsset<engine::Font>("font"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "font")) << "the asset is named";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "character count 4294967295 (byte 8)"));
}

}  // namespace

// Every string the game draws, the pages' texts and the code's own listed ones, is in the font
// the package bakes: nothing of it draws as the missing-character box.
TEST(PackBake, EveryDrawnStringHasItsGlyphs) {
  const std::filesystem::path assets = std::filesystem::path(KESTRUM_SOURCE_DIR) / "assets";
  std::string error;
  auto package = engine::Package::Open(assets.string(), &error);
  ASSERT_TRUE(package) << error;
  const pack::TextUsage usage = pack::ScanTextUsage(*package);
  ASSERT_TRUE(usage.drawnListed) << "no " << pack::kDrawnStringsEntry;
  auto ttf = package->Read("ui/fonts/DejaVuSans-Bold.ttf");
  ASSERT_TRUE(ttf);
  auto baked = pack::BakeFont("DejaVuSans-Bold.ttf", *ttf, usage, &error);
  ASSERT_TRUE(baked) << error;
  EXPECT_TRUE(baked->notInFont.empty());
  auto font = engine::ReadBakedFont(baked->bytes, &error);
  ASSERT_TRUE(font) << error;
  for (char32_t c : usage.characters)
    EXPECT_TRUE(std::binary_search(font->codepoints.begin(), font->codepoints.end(), c)) << static_cast<unsigned>(c);
  for (char32_t c : std::u32string_view(U"0123456789 SOUND OFF+2LEVEL"))
    EXPECT_TRUE(std::binary_search(font->codepoints.begin(), font->codepoints.end(), c)) << static_cast<unsigned>(c);
}
