// The game binary's and the package tool's command lines, run as a user would run them.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {

using namespace testing_support;

// A package built by the tool from a tiny asset folder.
std::filesystem::path SmallPackage(const std::filesystem::path& dir, bool folder) {
  // Creates the parents as well, so callers may pass a folder that does not exist yet.
  std::filesystem::create_directories(dir / "assets/scenes");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the tool
  // reads it.
  std::ofstream(dir / "assets/scenes/main.scene.json") << R"({"objects": [{"name": "World"}]})";
  const auto out = dir / (folder ? "pkg" : "pkg.zip");
  const CommandResult r = PackAssets(KESTRUM_PACK, dir / "assets", out, folder ? " --folder" : "");
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns a path.
  EXPECT_EQ(r.status, 0) << r.output;
  return out;
}

// Plays the same ten frames from a folder package and from a zip, and expects the same report from
// both.
TEST(AppTest, HeadlessRunWritesReportWithFramesAndReason) {
  const auto dir = testing_support::TempDir();
  for (bool folder : {false, true}) {
    const auto pkg = SmallPackage(dir / (folder ? "f" : "z"), folder);
    const auto report = dir / "r.json";
    const CommandResult r = RunCommand(std::string(KESTRUM_BIN) + " --package " + pkg.string() + " --data-dir " +
                         (dir / "data").string() + " --headless --frames 10 --report " + report.string());
    // Stops here on failure, because parsing a report that was not written would throw and hide
    // the program's output.
    ASSERT_EQ(r.status, 0) << r.output;
    const auto json = nlohmann::json::parse(ReadText(report));
    EXPECT_EQ(json["frames"], 10);
    EXPECT_EQ(json["exit_reason"], "frames");
    EXPECT_EQ(json["errors"], 0);
    // For these three keys the test checks presence and leaves the values open.
    EXPECT_TRUE(json.contains("levels_completed"));
    EXPECT_TRUE(json.contains("final_level"));
    EXPECT_TRUE(json.contains("score_events"));
  }
}

// Status 2 answers a bad option or an unusable package. Status 1 answers a well-formed command
// whose scene is not in the package, and that run still writes its report.
TEST(AppTest, BadCommandLinesAndPackagesExitTwoWithOneLine) {
  const auto dir = testing_support::TempDir();
  const auto pkg = SmallPackage(dir, true);
  const std::string bin = KESTRUM_BIN;
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--bogus", "unknown option '--bogus'"},
      {"--frames", "--frames needs a value"},
      {"--frames ten", "not a whole number"},
      {"--fps 0", "not a whole number"},
      {"--levels 0", "not a whole number from 1"},
      {"--frames 100000001", "not a whole number from 1"},
      {"--width 63", "not a whole number from 64"},
      {"--screenshot-at -1", "not a whole number from 1"},
      // An empty value would quietly mean the default; an option name in its place is a lost value.
      {"--package ''", "--package needs a value, not an empty one"},
      {"--data-dir ''", "--data-dir needs a value, not an empty one"},
      {"--scene ''", "--scene needs a value, not an empty one"},
      {"--report ''", "--report needs a value, not an empty one"},
      {"--trace ''", "--trace needs a value, not an empty one"},
      {"--screenshot ''", "--screenshot needs a value, not an empty one"},
      {"--data-dir --frames 3", "--data-dir needs a value"},
      {"--trace --report r.json", "--trace needs a value"},
      {"--package", "--package needs a value"},
      {"--package " + (dir / "missing").string(), "no package at"},
      {"--package " + (dir / "assets/scenes/main.scene.json").string(), "not a folder or a zip archive"},
  };
  for (const Case& c : cases) {
    // The case's text goes last, so an option such as "--frames" at its end really has nothing
    // after it.
    const CommandResult r = RunCommand(bin + " --headless " + c.args);
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
  }
  const CommandResult noScene = RunCommand(bin + " --headless --frames 2 --package " + pkg.string() + " --scene nowhere --data-dir " +
                             (dir / "data").string() + " --report " + (dir / "r.json").string());
  EXPECT_EQ(noScene.status, 1) << noScene.output;
  EXPECT_EQ(nlohmann::json::parse(ReadText(dir / "r.json"))["exit_reason"], "error");
}

// --paced gives each frame its turn on the wall clock: a run can take no less than its frames' time
// (only that bound is checked; a loaded machine makes it longer), and only headless runs take it.
TEST(AppTest, PacedRunTakesItsFramesWallTime) {
  const auto dir = testing_support::TempDir();
  const auto pkg = SmallPackage(dir, true);
  const std::string run = std::string(KESTRUM_BIN) + " --package " + pkg.string() + " --data-dir " +
                          (dir / "data").string() + " --frames 12 --fps 30 --paced --report " + (dir / "r.json").string();
  const CommandResult paced = RunCommand(run + " --headless");
  ASSERT_EQ(paced.status, 0) << paced.output;
  const auto json = nlohmann::json::parse(ReadText(dir / "r.json"));
  EXPECT_EQ(json["frames"], 12);
  EXPECT_GE(json["wall_seconds"].get<double>(), 11.0 / 30.0 - 0.01) << json.dump();
  const CommandResult windowed = RunCommand(run);
  EXPECT_EQ(windowed.status, 2) << windowed.output;
  EXPECT_NE(windowed.output.find("--paced needs --headless"), std::string::npos) << windowed.output;
}

// The browser's pack options take numbers in their ranges; anything else stops the tool before
// it reads a source, naming the option.
TEST(AppTest, PackToolRefusesFontOptionsOutOfRange) {
  const auto dir = testing_support::TempDir();
  for (const char* args : {" --font-size-ratio 0.5", " --font-size-ratio 3", " --font-size-ratio nan",
                           " --font-size-ratio 1.2x", " --font-levels 1", " --font-levels 257", " --font-levels 16.5",
                           " --font-levels"}) {
    const CommandResult r = PackAssets(KESTRUM_PACK, dir / "assets", dir / "out.zip", args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.output;
    EXPECT_NE(r.output.find(std::string(args).substr(1, std::string(args).find(' ', 1) - 1)), std::string::npos)
        << args << ": " << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.zip")) << args;
  }
}

// Packs one broken prefab at a time and expects the tool to name both the file and the fault, and
// to leave no package behind.
TEST(AppTest, PackToolNamesTheBrokenFile) {
  struct Case {
    const char* tree;
    const char* message;
  };
  // The second aborted the tool: the reference walked a child whose name is a number.
  const Case cases[] = {
      {R"({"name": "x", "components": [{"type": "Nope"}]})", "unknown component kind 'Nope'"},
      {R"({"name": "x", "components": [{"type": "ParticleBase", "Particles": [{"ref": "a", "component": "ParticleSystem"}]}],
           "children": [{"name": 5}]})",
       "dangling reference 'a'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new folder for each case, so an out.zip found below could come only from this run.
    const auto dir = testing_support::TempDir();
    std::filesystem::create_directories(dir / "assets/resources/Prefab");
    std::ofstream(dir / "assets/resources/Prefab/Bad.prefab.json") << c.tree;
    const CommandResult r = PackAssets(KESTRUM_PACK, dir / "assets", dir / "out.zip");
    // EXPECT lets the later checks run too, so one failure still shows what the tool printed and
    // whether it left a file.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Prefab/Bad.prefab.json"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.zip"));
  }
}

}  // namespace

namespace {

// A report that cannot be written fails the run; one aimed at a device is written in place, never
// by renaming a temp file over the device.
TEST(AppTest, ReportThatCannotBeWrittenFailsTheRun) {
  const auto dir = testing_support::TempDir();
  const auto pkg = SmallPackage(dir, true);
  // Ends in "--report " so that each run below only adds its target.
  const std::string run = std::string(KESTRUM_BIN) + " --headless --frames 2 --package " + pkg.string() +
                          " --data-dir " + (dir / "data").string() + " --report ";
  // On Linux /dev/full opens normally and fails each write with "no space left", which tests the
  // write itself and not just the opening.
  const CommandResult full = RunCommand(run + "/dev/full");
  EXPECT_EQ(full.status, 1) << full.output;
  EXPECT_NE(full.output.find("cannot write the report '/dev/full'"), std::string::npos) << full.output;
  // A temp file renamed over the device would have left a regular file here.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  EXPECT_FALSE(std::filesystem::exists("/dev/full.tmp"));
  // The report goes into the captured output, so the text is searched for there instead of being
  // read from a file.
  const CommandResult out = RunCommand(run + "/dev/stdout");
  EXPECT_EQ(out.status, 0) << out.output;
  EXPECT_NE(out.output.find("\"exit_reason\": \"frames\""), std::string::npos) << out.output;
}

}  // namespace
