#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/bundles/bytes_asset.h"
#include "engine/serial/template.h"
#include "game/bundles/asset_bundle_data_reader.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/bundles/bundle_key.h"
#include "game/bundles/bundle_naming.h"
#include "game/bundles/run_time_encrypt.h"
#include "tests/support/test_support.h"
#include "tools/pack/bundle_step.h"
#include "tools/pack/pack.h"

namespace {

namespace fs = std::filesystem;

// Load paths as the sources spell them. In dep.all the same bundle appears under two other names:
// the lower-cased path is its short name, and BundleFileName gives its full name.
const std::string kCommon = "Assets.Prefabs.UIPrefabs.Common.prefab";
const std::string kMain = "Assets.Prefabs.UIPrefabs.UIMainView.prefab";

// Opening for output replaces what was there, which the tests below use to swap one source for
// another in a folder that is already filled.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// An asset folder with a shared bundle (font, image) and a page bundle depending on it.
fs::path PageAssets() {
  const fs::path dir = testing_support::TempDir() / "assets";
  Write(dir / "ui/font.ttf", "glyphs");
  Write(dir / "ui/button.png", "pixels");
  // Valid JSON that no bundle of this folder uses, so the folder builds as it stands. A bad-source
  // case below packs it as a template to provoke the unknown component type.
  Write(dir / "pages/bad.json", R"({"name": "Bad", "components": [{"type": "NoSuchKind"}]})");
  Write(dir / "pages/UIMainView.prefab.json",
        R"({"name": "UIMainView", "children": [{"name": "StartBtn"}]})");
  // The export type 1 is read back from the package as AssetBundleExportType::Asset. The button is
  // referred to by no other bundle, so a test may leave it out when it rewrites this source.
  Write(dir / "bundles/common.bundle.json", R"({"loadPath": ")" + kCommon + R"(", "debugName": "ui/common",
      "exportType": 1,
      "assets": [{"name": "font", "kind": "bytes", "file": "ui/font.ttf"},
                 {"name": "button", "kind": "bytes", "file": "ui/button.png"}]})");
  // The page takes the font by reference under a name of its own, "ui/font", while the common
  // bundle calls it "font". A reference is accepted only if its bundle is listed among the
  // dependencies.
  Write(dir / "bundles/main.bundle.json", R"({"loadPath": ")" + kMain + R"(", "debugName": "ui/UIMainView",
      "dependencies": [")" + kCommon + R"("],
      "assets": [{"name": "UIMainView", "kind": "template", "file": "pages/UIMainView.prefab.json"},
                 {"name": "ui/font", "ref": {"bundle": ")" +
                                              kCommon + R"(", "asset": "font"}}]})");
  return dir;
}

// The parameter is a pair: whether the package is a folder instead of a single file, and whether
// dep.all is in its binary form.
class PackedGame : public testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  // A key left in the environment would change how the bundles are scrambled and how the game
  // reads them.
  void SetUp() override { ::unsetenv(game::kBundleKeySetting); }
};

// The tool's own run, then the game reading the package back through its jar: locations.
TEST_P(PackedGame, ReadsBackTheToolsPackage) {
  const auto [folder, binary] = GetParam();
  pack::PackOptions options;
  options.assets = PageAssets().string();
  options.out = (testing_support::TempDir() / (folder ? "pkg" : "game.pkg")).string();
  options.folder = folder;
  options.binaryDep = binary;
  // The step list is shared by the whole process. Clearing it first makes the bundle step the only
  // one that runs.
  pack::Steps().clear();
  pack::Steps().push_back(pack::BundleStep());
  ASSERT_EQ(pack::Run(options), 0);
  // The list is emptied again so that the step does not stay registered for other tests in this
  // binary.
  pack::Steps().clear();

  engine::RuntimeConfig config;
  config.packagePath = options.out;
  config.dataDir = (testing_support::TempDir() / "data").string();
  engine::Runtime rt(config);
  // Capturing starts before Init, so the final count covers reading dep.all as well as loading and
  // using the page.
  engine::LogCapture log;
  auto* manager = game::AssetBundleManager::Instance();
  int inits = 0;
  // The callback counts its calls instead of setting a flag, so a second call would be noticed
  // too. It is expected within one frame.
  manager->Init([&] { ++inits; });
  testing_support::RunFrames(rt, 1);
  ASSERT_EQ(inits, 1);
  ASSERT_TRUE(manager->depInfoReader());
  // This raw pointer is only borrowed from the manager's reader and must not be used after the
  // reader is gone.
  const auto* common =
      manager->depInfoReader()->GetAssetBundleInfoByShortName(game::ToLowerPath(kCommon)).get();
  ASSERT_TRUE(common);
  EXPECT_EQ(common->debugName, "ui/common");
  EXPECT_EQ(common->compositeType, game::AssetBundleExportType::Asset);
  // Only the length of the hash is checked, so the test does not depend on the exact bytes of the
  // bundle.
  EXPECT_EQ(common->hash.size(), 40u);
  auto page = manager->depInfoReader()->GetAssetBundleInfo(game::BundleFileName(kMain));
  ASSERT_TRUE(page);
  // The source names its dependency by load path, but dep.all holds the file name of that bundle.
  // The step has to translate one into the other.
  EXPECT_EQ(page->dependencies, std::vector<std::string>{game::BundleFileName(kCommon)});

  std::shared_ptr<game::AssetBundleInfo> record;
  // The record arrives through the callback while frames run, not as a return value. It is
  // captured by reference, so the variable has to outlive those frames.
  manager->Load(kMain, [&](const std::shared_ptr<game::AssetBundleInfo>& r) { record = r; });
  testing_support::RunFrames(rt, 4);
  // Checks two things at once: that the callback came with a record, and that the record has its
  // bundle loaded.
  ASSERT_TRUE(record && record->bundle);
  engine::SceneObject* view = record->Instantiate();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->name, "UIMainView");
  EXPECT_TRUE(view->transform().Find("StartBtn"));
  // The font is asked for on the page's record under the page's own name for it, but its bytes
  // live in the common bundle. Getting "glyphs" back shows that the dependency was loaded and the
  // reference followed.
  auto font = record->LoadAsset<engine::BytesAsset>(view, "ui/font");
  ASSERT_TRUE(font);
  EXPECT_EQ(std::string(font->bytes.begin(), font->bytes.end()), "glyphs");
  // Warnings count as well as errors, so a load that works but complains fails the test.
  EXPECT_EQ(log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Warning), 0);
}

// Two booleans combined give four runs: ZipTextDep, ZipBinaryDep, FolderTextDep and
// FolderBinaryDep.
INSTANTIATE_TEST_SUITE_P(Forms, PackedGame, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const auto& p) {
                           // Googletest accepts only letters, digits and underscores in these
                           // names and wants them unique, so each flag contributes one plain word.
                           return std::string(std::get<0>(p.param) ? "Folder" : "Zip") +
                                  (std::get<1>(p.param) ? "BinaryDep" : "TextDep");
                         });

TEST(BundleStep, WithoutSourcesWritesAnEmptyDepFileTheGameAccepts) {
  ::unsetenv(game::kBundleKeySetting);
  const fs::path dir = testing_support::TempDir() / "assets";
  fs::create_directories(dir);
  for (bool binary : {false, true}) {
    std::vector<pack::PackedFile> files;
    std::vector<std::string> errors;
    ASSERT_TRUE(pack::BuildBundles({dir.string(), binary, std::nullopt, {}}, files, errors, nullptr));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].entry, "assets/AssetBundles/dep.all");
    engine::Runtime rt;
    engine::LogCapture log;
    auto* manager = game::AssetBundleManager::Instance();
    game::MemoryStream stream(files[0].bytes);
    manager->Init(stream, nullptr);
    ASSERT_TRUE(manager->depInfoReader());
    EXPECT_TRUE(manager->depInfoReader()->infoMap.empty());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
  }
}

TEST(BundleStep, ScramblesWithTheGivenKeyOrTheSetting) {
  const fs::path dir = PageAssets();
  auto firstBytes = [&](std::optional<uint8_t> key) {
    std::vector<pack::PackedFile> files;
    std::vector<std::string> errors;
    EXPECT_TRUE(pack::BuildBundles({dir.string(), false, key, {}}, files, errors, nullptr));
    return files.at(0).bytes;
  };
  ::unsetenv(game::kBundleKeySetting);
  std::vector<uint8_t> plain = firstBytes(0);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "KBDL");
  std::vector<uint8_t> byDefault = firstBytes(std::nullopt);
  EXPECT_EQ(byDefault[0], 'K' ^ game::kDefaultBundleKey);
  ::setenv(game::kBundleKeySetting, "0x21", 1);
  EXPECT_EQ(firstBytes(std::nullopt)[0], 'K' ^ 0x21);
  EXPECT_EQ(firstBytes(0x33)[0], 'K' ^ 0x33);  // the flag wins over the setting
  ::setenv(game::kBundleKeySetting, "many", 1);
  std::vector<pack::PackedFile> files;
  std::vector<std::string> errors;
  EXPECT_FALSE(pack::BuildBundles({dir.string(), false, std::nullopt, {}}, files, errors, nullptr));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("KESTRUM_BUNDLE_KEY"), std::string::npos);
  ::unsetenv(game::kBundleKeySetting);
}

// Export types only travel to dep.all: any 32-bit value is kept, named kind or not.
TEST(BundleStep, KeepsExportTypesOfNoKnownKindThatFitIn32Bits) {
  ::unsetenv(game::kBundleKeySetting);
  const fs::path dir = PageAssets();
  for (const int64_t type : {int64_t{77}, int64_t{INT32_MAX}, int64_t{INT32_MIN}}) {
    Write(dir / "bundles/common.bundle.json", R"({"loadPath": ")" + kCommon + R"(", "exportType": )" +
                                                  std::to_string(type) + R"(,
        "assets": [{"name": "font", "kind": "bytes", "file": "ui/font.ttf"}]})");
    std::vector<pack::PackedFile> files;
    std::vector<std::string> errors;
    ASSERT_TRUE(pack::BuildBundles({dir.string(), true, std::nullopt, {}}, files, errors, nullptr))
        << testing::PrintToString(errors);
    engine::Runtime rt;
    auto* manager = game::AssetBundleManager::Instance();
    game::MemoryStream stream(files.back().bytes);
    manager->Init(stream, nullptr);
    ASSERT_TRUE(manager->depInfoReader());
    const auto common = manager->depInfoReader()->GetAssetBundleInfoByShortName(game::ToLowerPath(kCommon));
    ASSERT_TRUE(common);
    EXPECT_EQ(static_cast<int64_t>(common->compositeType), type);
  }
}

// One case: a source that is written over a good folder. COMMON and MAIN in the text stand for the
// two load paths and are filled in by the test.
struct BadSource {
  const char* name;
  const char* file;     // the source file to overwrite (in bundles/)
  const char* text;     // its new content
  const char* message;  // part of the error
};

// Googletest finds this by argument lookup and prints the case's name; without it the parameter
// would be shown as raw bytes.
void PrintTo(const BadSource& b, std::ostream* os) {
  *os << b.name;
}

class BadBundleSource : public testing::TestWithParam<BadSource> {};

TEST_P(BadBundleSource, FailsNamingTheFile) {
  ::unsetenv(game::kBundleKeySetting);
  const fs::path dir = PageAssets();
  std::string text = GetParam().text;
  for (size_t at; (at = text.find("COMMON")) != std::string::npos;) text.replace(at, 6, kCommon);
  for (size_t at; (at = text.find("MAIN")) != std::string::npos;) text.replace(at, 4, kMain);
  Write(dir / "bundles" / GetParam().file, text);
  std::vector<pack::PackedFile> files;
  std::vector<std::string> errors;
  EXPECT_FALSE(pack::BuildBundles({dir.string(), false, std::nullopt, {}}, files, errors, nullptr));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find(std::string("bundles/") + GetParam().file), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(GetParam().message), std::string::npos) << errors[0];
  EXPECT_TRUE(files.empty());
}

// The range cases sit outside 32 bits in different ways: -2147483649 is one below the minimum, and
// 18446744073709551615 would turn into -1 if it were forced into a signed 64-bit integer.
// SameLoadPath spells the common path in lower case, so load paths collide regardless of case.
// RefOutsideDependencies points at an asset that does exist; what is missing is the entry in
// "dependencies". BrokenTemplate packs the font as a template, and its text "glyphs" is not JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBundleSource,
    testing::Values(
        BadSource{"NotJson", "main.bundle.json", "{", "not a JSON object"},
        BadSource{"NoLoadPath", "main.bundle.json", R"({"assets": []})", "loadPath"},
        BadSource{"NoAssets", "main.bundle.json", R"({"loadPath": "X", "assets": []})", "non-empty array"},
        BadSource{"DebugNameNotAString", "main.bundle.json",
                  R"({"loadPath": "X", "debugName": 7, "assets": [{"name": "a", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "\"debugName\" must be a string"},
        BadSource{"ExportTypeAbove32Bits", "main.bundle.json",
                  R"({"loadPath": "X", "exportType": 10000000000,
                      "assets": [{"name": "a", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "\"exportType\" 10000000000 does not fit in 32 bits"},
        BadSource{"ExportTypeBelow32Bits", "main.bundle.json",
                  R"({"loadPath": "X", "exportType": -2147483649,
                      "assets": [{"name": "a", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "does not fit in 32 bits"},
        BadSource{"ExportTypeUnsignedMax", "main.bundle.json",
                  R"({"loadPath": "X", "exportType": 18446744073709551615,
                      "assets": [{"name": "a", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "does not fit in 32 bits"},
        BadSource{"ExportTypeFraction", "main.bundle.json",
                  R"({"loadPath": "X", "exportType": 3.5,
                      "assets": [{"name": "a", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "\"exportType\" must be an integer"},
        BadSource{"MissingFile", "main.bundle.json",
                  R"({"loadPath": "X", "assets": [{"name": "a", "kind": "bytes", "file": "nope.bin"}]})",
                  "nope.bin"},
        BadSource{"FileOutside", "main.bundle.json",
                  R"({"loadPath": "X", "assets": [{"name": "a", "kind": "bytes", "file": "../secret"}]})",
                  "would leave the asset folder"},
        BadSource{"NameTwice", "main.bundle.json",
                  R"({"loadPath": "X", "assets": [{"name": "a", "kind": "bytes", "file": "ui/font.ttf"},
                                                  {"name": "a", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "used twice"},
        BadSource{"UnknownDependency", "main.bundle.json",
                  R"({"loadPath": "MAIN", "dependencies": ["Nowhere"],
                      "assets": [{"name": "a", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "no bundle source provides"},
        BadSource{"Cycle", "common.bundle.json",
                  R"({"loadPath": "COMMON", "dependencies": ["MAIN"],
                      "assets": [{"name": "font", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "dependency cycle"},
        BadSource{"SameLoadPath", "other.bundle.json",
                  R"({"loadPath": "assets.prefabs.uiprefabs.common.prefab",
                      "assets": [{"name": "a", "kind": "bytes", "file": "ui/font.ttf"}]})",
                  "is also the one of"},
        BadSource{
            "RefOutsideDependencies", "other.bundle.json",
            R"({"loadPath": "Other", "assets": [{"name": "f", "ref": {"bundle": "COMMON", "asset": "font"}}]})",
            "not among its dependencies"},
        BadSource{"RefToMissingAsset", "other.bundle.json",
                  R"({"loadPath": "Other", "dependencies": ["COMMON"],
                      "assets": [{"name": "f", "ref": {"bundle": "COMMON", "asset": "nope"}}]})",
                  "does not hold"},
        BadSource{
            "BrokenTemplate", "other.bundle.json",
            R"({"loadPath": "Other", "assets": [{"name": "t", "kind": "template", "file": "ui/font.ttf"}]})",
            "asset 't'"},
        BadSource{
            "UnknownComponent", "other.bundle.json",
            R"({"loadPath": "Other", "assets": [{"name": "t", "kind": "template", "file": "pages/bad.json"}]})",
            "asset 't'"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
