// Outputs of the game binary named over its inputs or over each other: refused before anything is
// opened, with a message naming both, and nothing on disk changed.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Runs the game binary with output options that point at its package, its data folder, its replay
// or each other, and checks the exit status, the message and the disk afterwards. A helper packs a
// one-object scene as a zip or a folder, and a table pairs each package with arguments and a piece
// of the expected message. All the runs share one temporary directory, so the checks after the
// loop cover every refused run together.
fs::path PackageOfOneScene(const fs::path& dir, bool folder) {
  fs::create_directories(dir / "assets/scenes");
  std::ofstream(dir / "assets/scenes/main.scene.json") << R"({"objects": [{"name": "World"}]})";
  const auto out = dir / (folder ? "pkg" : "pkg.zip");
  const CommandResult r = PackAssets(KESTRUM_PACK, dir / "assets", out, folder ? " --folder" : "");
  // ASSERT_EQ needs a function returning void, so a failed pack is recorded here and the path is
  // returned all the same.
  EXPECT_EQ(r.status, 0) << r.output;
  return out;
}

TEST(RunFiles, OutputsOverInputsOrEachOtherAreRefusedNamingBoth) {
  const fs::path dir = TempDir();
  const fs::path zip = PackageOfOneScene(dir / "z", false);
  const fs::path folder = PackageOfOneScene(dir / "f", true);
  const fs::path data = dir / "data";
  fs::create_directories(data);
  std::ofstream(data / "prefs.json") << R"({"CurLevel": 7})";
  // A second name for the same file: comparing path text, even normalised, would not match it to
  // the zip.
  fs::create_hard_link(zip, dir / "hard.zip");
  fs::create_symlink(dir / "new.json", dir / "dangling.json");  // leads to a file not made yet
  std::ofstream(dir / "old.rec") << "x";
  const std::string zipBefore = ReadText(zip);
  struct Case {
    std::string package;
    std::string args;
    std::string message;
  };
  const std::string d = dir.string();
  const Case cases[] = {
      {zip, "--report " + zip.string(), "--report '" + zip.string() + "' would write over the package"},
      {zip, "--trace " + d + "/hard.zip", "would write over the package '" + zip.string() + "'"},
      {zip, "--audio-out " + d + "/z/../z/pkg.zip", "--audio-out"},
      {folder, "--screenshot " + folder.string() + "/shot.png", "would write into the package"},
      {zip, "--report " + data.string() + "/prefs.json", "would write into the data folder"},
      {zip, "--trace " + data.string() + "/later.json", "would write into the data folder"},
      {zip, "--record " + d + "/r.rec --trace " + d + "/r.rec", "--record '" + d + "/r.rec' and --trace '" + d + "/r.rec' are the same file"},
      {zip, "--report " + d + "/dangling.json --trace " + d + "/new.json", "are the same file"},
      {zip, "--report ./x.json --screenshot x.json", "are the same file"},
      {zip, "--report r.json --trace r.json.tmp", "--trace 'r.json.tmp' and the report's temporary file 'r.json.tmp'"},
      {zip, "--replay " + d + "/old.rec --record " + d + "/./old.rec", "would write over the replay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The cd makes relative outputs such as ./x.json and x.json resolve inside the temporary
    // directory, where both name one file.
    const CommandResult r = RunCommand("cd " + d + " && " + KESTRUM_BIN + " --headless --frames 2 --package " +
                                       c.package + " --data-dir " + data.string() + " " + c.args);
    // Status 2 sets a refusal apart from a run that started and ended badly, which gives 1 or 3 in
    // the run-end tests.
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // hard.zip shares its content with the zip, so a write through either name would show here.
  EXPECT_EQ(ReadText(zip), zipBefore);
  EXPECT_EQ(ReadText(data / "prefs.json"), R"({"CurLevel": 7})");
  EXPECT_EQ(ReadText(dir / "old.rec"), "x");
  // Opening dangling.json for writing would have created this target.
  EXPECT_FALSE(fs::exists(dir / "new.json"));
  EXPECT_FALSE(fs::exists(dir / "r.rec"));
  EXPECT_FALSE(fs::exists(folder / "shot.png"));

  // Devices are written in place, so two outputs may share one.
  const CommandResult ok = RunCommand(std::string(KESTRUM_BIN) + " --headless --frames 2 --package " + zip.string() +
                                      " --data-dir " + data.string() + " --report /dev/null --trace /dev/null");
  EXPECT_EQ(ok.status, 0) << ok.output;
}

}  // namespace
