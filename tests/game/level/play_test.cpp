// The game binary plays the shipped levels headless from start to finish, and the package tool and
// the game refuse broken level tables before anything starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace testing_support;

// A copy of the shipped assets, with the level table replaced when one is given.
fs::path Assets(const fs::path& dir, const std::string& levelTable = "") {
  const fs::path assets = dir / "assets";
  fs::create_directories(assets);
  fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  if (!levelTable.empty())
    std::ofstream(assets / "resources/ConfigAsset/LevelValue.json", std::ios::trunc) << levelTable;
  return assets;
}

std::string Game(const fs::path& package, const fs::path& data, const std::string& args) {
  return std::string(KESTRUM_BIN) + " --headless --package " + package.string() + " --data-dir " +
         data.string() + " " + args;
}

TEST(Play, AutoplayFinishesThreeLevelsWithScoringHitsAndAdvancesTheStoredLevel) {
  const fs::path dir = testing_support::TempDir();
  const fs::path package = dir / "kestrum.pkg";
  const CommandResult pack = PackAssets(KESTRUM_PACK, Assets(dir), package);
  ASSERT_EQ(pack.status, 0) << pack.output;
  EXPECT_NE(pack.output.find("checked level tables"), std::string::npos) << pack.output;

  const fs::path data = dir / "data";
  for (int run = 0; run < 2; ++run) {
    const fs::path report = dir / ("r" + std::to_string(run) + ".json");
    const CommandResult r = RunCommand(Game(package, data, "--autoplay --levels 3 --report " + report.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json json = ReadJson(report);
    EXPECT_EQ(json["exit_reason"], "levels");
    EXPECT_EQ(json["levels_completed"], 3);
    EXPECT_EQ(json["final_level"], 4 + 3 * run);
    EXPECT_GT(json["score_events"].get<int>(), 100);
    EXPECT_EQ(json["errors"], 0);
    EXPECT_EQ(ReadJson(data / "prefs.json")["CurLevel"], 4 + 3 * run);
  }
}

TEST(Play, ABrokenTableStopsThePackageToolTheCheckAndTheStartWithFileRowAndEntry) {
  const fs::path dir = testing_support::TempDir();
  const std::string table = R"({"param": [{"Level": 1, "LevelLength": 10, "FruitTypesNew": ["0:20"]},)"
                            R"( {"Level": 2, "LevelLength": 10, "FruitTypesNew": ["0:10", "2x5", "1:10"]}]})";
  const fs::path assets = Assets(dir, table);
  const std::string where =
      "resources/ConfigAsset/LevelValue.json: row 1 (Level 2), FruitTypesNew[1] \"2x5\"";

  const CommandResult pack = PackAssets(KESTRUM_PACK, assets, dir / "p.zip");
  EXPECT_EQ(pack.status, 1) << pack.output;
  EXPECT_NE(pack.output.find(where), std::string::npos) << pack.output;
  EXPECT_FALSE(fs::exists(dir / "p.zip"));

  const CommandResult check = RunCommand(Game(assets, dir / "data", "--check-content"));
  EXPECT_EQ(check.status, 1) << check.output;
  EXPECT_NE(check.output.find(where), std::string::npos) << check.output;

  const CommandResult start =
      RunCommand(Game(assets, dir / "data", "--autoplay --levels 1 --report " + (dir / "r.json").string()));
  EXPECT_EQ(start.status, 1) << start.output;
  EXPECT_NE(start.output.find("cannot start: " + where), std::string::npos) << start.output;
  const nlohmann::json report = ReadJson(dir / "r.json");
  EXPECT_EQ(report["exit_reason"], "error");
  EXPECT_EQ(report["frames"], 0);
  EXPECT_FALSE(fs::exists(dir / "data/prefs.json"));

  const CommandResult good = RunCommand(Game(Assets(dir / "good"), dir / "data", "--check-content"));
  EXPECT_EQ(good.status, 0) << good.output;
}

}  // namespace
