// Where the package tool writes: never over its sources, never over something that is not a
// package it wrote; an old package is replaced whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace testing_support;

// One output path the tool must refuse. prepare runs in a folder that already holds assets, and
// message is a part of the expected complaint.
struct OutCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> prepare;  // makes the scene; returns --out
  const char* message;
};

// The refusal test compares this scene text literally after each run, so the two must be changed
// together.
void MakeAssets(const fs::path& assets) {
  fs::create_directories(assets / "scenes");
  std::ofstream(assets / "scenes/main.scene.json") << R"({"objects": [{"name": "World"}]})";
}

// Tries each output in both package forms and checks that the tool fails with the right reason and
// that the sources and the bystander files keep their contents.
TEST(PackOut, RefusesOutputsThatWouldLoseData) {
  const OutCase cases[] = {
      {"the sources themselves", [](const fs::path& d) { return d / "assets"; }, "is the asset folder"},
      {"the sources, spelled another way", [](const fs::path& d) { return d / "assets/scenes/.."; },
       "is the asset folder"},
      {"inside the sources", [](const fs::path& d) { return d / "assets/out.pkg"; }, "lies inside the asset folder"},
      {"a folder holding the sources", [](const fs::path& d) { return d; }, "holds the asset folder"},
      {"a link to the sources",
       [](const fs::path& d) {
         // The link and the folder have different spellings but are one place, so comparing path
         // text alone would not catch this.
         fs::create_directory_symlink(d / "assets", d / "link");
         return d / "link";
       },
       "is the asset folder"},
      {"a folder of someone's files",
       [](const fs::path& d) {
         fs::create_directories(d / "mine");
         std::ofstream(d / "mine/notes.txt") << "keep";
         return d / "mine";
       },
       "not a package this tool wrote"},
      {"a folder that looks like sources",
       [](const fs::path& d) {
         // A folder package holds scenes/main.scene.json too, so finding a scene there is not
         // enough to take the folder for an old package.
         MakeAssets(d / "copy");
         return d / "copy";
       },
       "not a package this tool wrote"},
      {"a file that is no zip archive",
       [](const fs::path& d) {
         std::ofstream(d / "notes.txt") << "keep";
         return d / "notes.txt";
       },
       "not a package this tool wrote"},
  };
  for (const OutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = TempDir();
    MakeAssets(dir / "assets");
    const fs::path out = c.prepare(dir);
    // Both forms run against the same path without a reset, so the second also shows that the
    // first refusal left the situation as it was.
    for (const char* form : {"", " --folder"}) {
      const CommandResult r = PackAssets(KESTRUM_PACK, dir / "assets", out, form);
      EXPECT_EQ(r.status, 1) << form << r.output;
      EXPECT_NE(r.output.find(c.message), std::string::npos) << form << r.output;
      EXPECT_EQ(ReadText(dir / "assets/scenes/main.scene.json"), R"({"objects": [{"name": "World"}]})");
    }
    // Present only in the case that made it; the same goes for notes.txt below.
    if (fs::exists(dir / "mine")) {
      EXPECT_EQ(ReadText(dir / "mine/notes.txt"), "keep");
    }
    if (fs::exists(dir / "notes.txt")) {
      EXPECT_EQ(ReadText(dir / "notes.txt"), "keep");
    }
    // The names are gathered first, then checked for the tool's temp suffix, which a refused run
    // must not leave beside the output.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    for (const std::string& name : left) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
  }
}

// Each form over each form: the old package goes, the new one is whole, and a file that merely
// shares the old temp name is left alone.
TEST(PackOut, ReplacesAPackageItWrote) {
  for (const char* first : {"", " --folder"}) {
    for (const char* second : {"", " --folder"}) {
      SCOPED_TRACE(std::string(first) + " then" + second);
      const fs::path dir = TempDir();
      MakeAssets(dir / "assets");
      const fs::path out = dir / "kestrum.pkg";
      std::ofstream(dir / "kestrum.pkg.partial") << "keep";
      ASSERT_EQ(PackAssets(KESTRUM_PACK, dir / "assets", out, first).status, 0);
      // The scene changes between the two runs, so "Two" in the output proves it was rebuilt and
      // not merely kept.
      std::ofstream(dir / "assets/scenes/main.scene.json", std::ios::trunc) << R"({"objects": [{"name": "Two"}]})";
      const CommandResult r = PackAssets(KESTRUM_PACK, dir / "assets", out, second);
      ASSERT_EQ(r.status, 0) << r.output;
      // The form of the second run decides what stands at the path: a zip over a folder must leave
      // a file, and a folder over a zip a directory.
      EXPECT_EQ(fs::is_directory(out), std::string(second) == " --folder");
      // Has the game itself check the package. For a zip this is the test's one look at the
      // contents, as the text search below needs a folder.
      const CommandResult run =
          RunCommand(std::string(KESTRUM_BIN) + " --headless --check-content --package " + out.string());
      EXPECT_EQ(run.status, 0) << run.output;
      if (fs::is_directory(out)) {
        EXPECT_NE(ReadText(out / "scenes/main.scene.json").find("Two"), std::string::npos);
      }
      EXPECT_EQ(ReadText(dir / "kestrum.pkg.partial"), "keep");
      const auto entries = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
      EXPECT_EQ(entries, 3);  // assets, the package and the unrelated file: no temp or old copy left
    }
  }
}

}  // namespace

namespace {

// A path option with no value, an empty value or another option in its place is a usage error with
// status 2, unlike the status 1 of a refused output. The paths a and x need not exist.
TEST(PackOut, PathOptionsNeedAValue) {
  const std::string pack = KESTRUM_PACK;
  for (const char* args : {"--assets a --out", "--assets a --out ''", "--assets a --out --folder", "--assets '' --out x"}) {
    const CommandResult r = RunCommand(pack + " " + args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.output;
    EXPECT_NE(r.output.find("needs a path"), std::string::npos) << args << ": " << r.output;
  }
}

}  // namespace
