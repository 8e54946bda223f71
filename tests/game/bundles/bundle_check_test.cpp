// The check of a package's bundles: a package built by the tool's bundle step, broken one thing
// at a time, is refused with one message naming the file (and bundle or asset) at fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/io/package.h"
#include "game/bundles/asset_bundle_data_reader.h"
#include "game/bundles/bundle_check.h"
#include "game/bundles/bundle_key.h"
#include "game/bundles/bundle_naming.h"
#include "tests/support/test_support.h"
#include "tools/pack/bundle_step.h"
#include "tools/pack/dep_writer.h"

// Named, not unnamed: the test binary is a unity build.
namespace bundle_check_test {

namespace fs = std::filesystem;

// These load paths tie the parts together: they are written into the sources, turned into bundle
// file names, and passed to the check as the pages it must find. The common bundle is not a page
// but a dependency of both pages.
const std::string kCommon = "Assets.Prefabs.UIPrefabs.Common.prefab";
const std::string kMain = "Assets.Prefabs.UIPrefabs.UIMainView.prefab";
const std::string kBattle = "Assets.Prefabs.UIPrefabs.UIBattleView.prefab";

// Truncates what is there, which the cases that put a shorter file in place of a longer one rely
// on. Binary mode keeps the bytes as given on any platform.
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Goes through the byte overload, so no newline is translated and no terminating zero is added: an
// empty text leaves a file of zero bytes, as the empty dep.all case needs.
void Write(const fs::path& path, const std::string& text) {
  Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Stream buffer iterators take each byte as it is, whitespace included. A file that can't be
// opened yields an empty vector.
std::vector<uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Two pages sharing a common bundle, as sources; `mainKind` is the kind of the main page's main asset.
fs::path Sources(const std::string& mainKind) {
  const fs::path dir = testing_support::TempDir() / "assets";
  Write(dir / "ui/font.ttf", "glyphs");
  Write(dir / "pages/page.prefab.json", R"({"name": "Page", "children": [{"name": "StartBtn"}]})");
  Write(dir / "bundles/common.bundle.json", R"({"loadPath": ")" + kCommon + R"(", "debugName": "ui/common",
      "assets": [{"name": "font", "kind": "bytes", "file": "ui/font.ttf"}]})");
  // Both pages refer to the common bundle's font instead of packing the file themselves, which is
  // why each lists that bundle as a dependency. Only the main page takes `mainKind`; the battle
  // page stays a template, so a wrong kind has one bundle at fault.
  for (const auto& [file, path, debug] :
       {std::tuple{"main", kMain, "ui/UIMainView"}, std::tuple{"battle", kBattle, "ui/UIBattleView"}})
    Write(dir / "bundles" / (std::string(file) + ".bundle.json"),
          R"({"loadPath": ")" + path + R"(", "debugName": ")" + debug + R"(", "dependencies": [")" + kCommon +
              R"("], "assets": [{"name": "page", "kind": ")" +
              (path == kMain ? mainKind : std::string("template")) +
              R"(", "file": "pages/page.prefab.json"},
                 {"name": "font", "ref": {"bundle": ")" + kCommon + R"(", "asset": "font"}}]})");
  return dir;
}

// A package folder of the bundle step's output, scrambled with `key`.
fs::path Package(const fs::path& sources, uint8_t key) {
  std::vector<pack::PackedFile> files;
  std::vector<std::string> errors;
  // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
  // returns a value.
  EXPECT_TRUE(pack::BuildBundles({sources.string(), false, key, {}}, files, errors, nullptr))
      << testing::PrintToString(errors);
  // Placed beside the source folder, not in it, so that the package holds nothing but the step's
  // output.
  const fs::path pkg = sources.parent_path() / "pkg";
  for (const pack::PackedFile& f : files) Write(pkg / f.entry, f.bytes);
  return pkg;
}

fs::path BundleFile(const fs::path& pkg, const std::string& loadPath) {
  return pkg / game::kPackageBundleFolder / game::BundleFileName(loadPath);
}

// Rewrites dep.all with its records changed by `edit`.
void EditDep(const fs::path& pkg, const std::function<void(std::vector<game::AssetBundleData>&)>& edit) {
  // Reads the list with the game's own reader and writes it back with the tool's writer, so the
  // result is well formed and wrong only in what `edit` changed. The bundle files themselves are
  // not touched.
  const fs::path dep = pkg / game::kPackageBundleFolder / "dep.all";
  const std::vector<uint8_t> bytes = Read(dep);
  auto reader = game::ChooseDepReader(bytes);
  ASSERT_TRUE(reader);
  game::MemoryStream stream(bytes);
  reader->Read(stream);
  std::vector<game::AssetBundleData> records;
  // The records are copied out of the reader, so an edit can freely change, add or erase them.
  for (const auto& [name, abd] : reader->infoMap) records.push_back(*abd);
  edit(records);
  Write(dep, pack::WriteDepText(records));
}

// Records are matched by bundle file name, not load path, since that is what fullName holds. The
// reference points into the vector and is good only until records are added or erased. An unknown
// path throws, so a mistake in a case shows up at once.
game::AssetBundleData& Record(std::vector<game::AssetBundleData>& records, const std::string& loadPath) {
  for (game::AssetBundleData& r : records)
    if (r.fullName == game::BundleFileName(loadPath)) return r;
  throw std::runtime_error("no record for " + loadPath);
}

TEST(BundleCheck, RefusesEachBrokenPartNamingTheFile) {
  ::unsetenv(game::kBundleKeySetting);
  const std::string dep = "assets/AssetBundles/dep.all";
  const std::string mainFile = "assets/AssetBundles/" + game::BundleFileName(kMain) + " (bundle 'ui/UIMainView' of dep.all)";
  // One way to break a package and the message it must cause. The defaults describe a good
  // package, so a case names the kind or the key only when that is the very thing it breaks; those
  // two are wrong from the build on and have an empty breakIt.
  struct Case {
    std::string name;
    std::function<void(const fs::path& pkg)> breakIt;
    std::string message;  // part of the one error; empty: the package is fine
    std::string mainKind = "template";
    uint8_t key = game::kDefaultBundleKey;
  };
  const Case cases[] = {
      {"good", [](const fs::path&) {}, ""},
      {"no dep.all", [](const fs::path& p) { fs::remove(p / "assets/AssetBundles/dep.all"); }, dep + ": missing"},
      {"empty dep.all", [](const fs::path& p) { Write(p / "assets/AssetBundles/dep.all", ""); }, "it is empty"},
      {"random dep.all", [](const fs::path& p) { Write(p / "assets/AssetBundles/dep.all", "PK\x03\x04junk"); },
       dep + ": neither the text form"},
      {"byte-order mark",
       [](const fs::path& p) {
         // The content behind the three added bytes stays intact, so the mark alone must cause the
         // refusal.
         std::vector<uint8_t> bytes = Read(p / "assets/AssetBundles/dep.all");
         bytes.insert(bytes.begin(), {0xEF, 0xBB, 0xBF});
         Write(p / "assets/AssetBundles/dep.all", bytes);
       },
       "byte-order mark"},
      {"truncated dep.all",
       [](const fs::path& p) {
         // The first half still shows which form the file has, so the expected message is "broken"
         // and not the "neither the text form" of the random bytes above.
         std::vector<uint8_t> bytes = Read(p / "assets/AssetBundles/dep.all");
         bytes.resize(bytes.size() / 2);
         Write(p / "assets/AssetBundles/dep.all", bytes);
       },
       dep + ": broken"},
      {"bundle missing", [](const fs::path& p) { fs::remove(BundleFile(p, kMain)); }, mainFile + ": missing"},
      {"bundle truncated",
       [](const fs::path& p) {
         // Seven bytes off the end are enough: the file still exists under its listed name, so
         // this must be told apart from a missing bundle.
         std::vector<uint8_t> bytes = Read(BundleFile(p, kMain));
         bytes.resize(bytes.size() - 7);
         Write(BundleFile(p, kMain), bytes);
       },
       mainFile + ": damaged"},
      {"another key", [](const fs::path&) {}, "(bundle 'ui/common' of dep.all): does not descramble with this build's bundle key: wrong key or damaged",
       "template", 0x11},
      {"main asset not a template", [](const fs::path&) {}, mainFile + ": the main asset 'page' is of kind 'bytes', not a template",
       "bytes"},
      {"cycle",
       [](const fs::path& p) {
         // The main page already depends on the common bundle, so this one added dependency closes
         // the loop, and the message walks it from common to main and back.
         EditDep(p, [](auto& r) { Record(r, kCommon).dependencies.push_back(game::BundleFileName(kMain)); });
       },
       dep + ": dependency cycle ui/common -> ui/UIMainView -> ui/common"},
      {"dependency not listed",
       [](const fs::path& p) {
         // The fault is reported against the battle page, the bundle that asks for the unknown
         // name, as there is no record for the name itself.
         EditDep(p, [](auto& r) { Record(r, kBattle).dependencies.push_back("nowhere.kestrum"); });
       },
       "(bundle 'ui/UIBattleView' of dep.all): depends on 'nowhere.kestrum', which dep.all does not list"},
      {"page not listed",
       [](const fs::path& p) {
         // Only the record goes; the bundle file stays in the folder. The page must be missed
         // because dep.all doesn't list it, not because a file is absent.
         EditDep(p, [](auto& r) { std::erase_if(r, [](auto& a) { return a.fullName == game::BundleFileName(kBattle); }); });
       },
       dep + ": no bundle for the page '" + kBattle + "'"},
      {"bundle swapped",
       [](const fs::path& p) { fs::copy_file(BundleFile(p, kBattle), BundleFile(p, kMain), fs::copy_options::overwrite_existing); },
       mainFile + ": holds the bundle '" + kBattle + "'"},
      {"name leaves the folder",
       [](const fs::path& p) { EditDep(p, [](auto& r) { Record(r, kBattle).fullName = "../outside.kestrum"; }); },
       "would leave the bundle folder"},
  };
  const std::vector<std::string> pages{kMain, kBattle};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its package anew before breaking it, so no damage carries over from the
    // case before.
    const fs::path pkg = Package(Sources(c.mainKind), c.key);
    c.breakIt(pkg);
    engine::Runtime rt;
    std::string error;
    auto package = engine::Package::Open(pkg.string(), &error);
    // A package with broken bundles must still open. The refusal has to come from CheckBundles,
    // not from Open.
    ASSERT_TRUE(package) << error;
    // The key is the default one in all cases, so the package scrambled with 0x11 meets the wrong
    // key here.
    const std::vector<std::string> errors = game::CheckBundles(*package, game::kDefaultBundleKey, pages);
    if (c.message.empty()) {
      EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
      continue;
    }
    // Exactly one error: a single fault must not bring follow-up messages. With the other key all
    // three bundles are unreadable, yet just the common one is named. The assertion also guards
    // errors[0] below, and when it fails the remaining cases are not run.
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  }
}

}  // namespace bundle_check_test
