// The game end to end, headless, through the game binary: the main page shows, a touch on it
// starts the level and brings the battle page, the score and the bar move, the finish brings the
// result page, its restart button brings the main page back and the next touch starts the second
// level. Autoplay only presses and releases the pointer; every step is read from the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing_support;

// The page and publish events in order, as "page UIMainView shown" or "publish GameStart [args]";
// "log GameStart" marks the touch handler's own line.
std::vector<std::string> Steps(const std::vector<json>& trace, std::vector<uint64_t>* frames) {
  std::vector<std::string> steps;
  for (const json& e : trace) {
    std::string step;
    if (e["ev"] == "page")
      step = "page " + e["name"].get<std::string>() + " " + e["state"].get<std::string>();
    if (e["ev"] == "publish") {
      const std::string name = e["name"];
      // Checked on their own: what goes with every hit, and what only the pages show.
      if (name == "BattleScore" || name == "BattleBar" || name == "BattleCombo" || name == "BattlePop" ||
          name == "BattleObstacle" || name == "LevelNumber")
        continue;
      step = "publish " + name + (e["args"].empty() || name == "LevelResult" ? "" : " " + e["args"].dump());
    }
    if (e["ev"] == "log" && e["msg"] == "GameStart") step = "log GameStart";
    if (step.empty()) continue;
    steps.push_back(step);
    if (frames) frames->push_back(e["frame"]);
  }
  return steps;
}

class GamePlay : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::TempDir();
    package = dir / "kestrum.pkg";
    const CommandResult pack = PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", package);
    ASSERT_EQ(pack.status, 0) << pack.output;
  }
  CommandResult Game(const std::string& args) {
    return RunCommand(std::string(KESTRUM_BIN) + " --headless --package " + package.string() +
                      " --data-dir " + (dir / "data").string() + " " + args);
  }
  fs::path dir, package;
};

TEST_F(GamePlay, TwoLevelsThroughThePagesAndTheirButtons) {
  const fs::path trace = dir / "trace.jsonl", report = dir / "report.json";
  const CommandResult r = Game("--autoplay --levels 2 --trace " + trace.string() + " --report " + report.string());
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<json> events = ReadJsonLines(trace);
  std::vector<uint64_t> frames;
  const std::vector<std::string> steps = Steps(events, &frames);
  const std::vector<std::string> expected = {
      "page UIMainView shown",
      // The touch: the handler's log line, then the event, then the page switch in the same step.
      "log GameStart", "publish GameStart", "page UIMainView hidden", "page UIBattleView shown",
      "publish EndGame", "page UIBattleView hidden", "publish ResultInit [true,1000,1000]",
      // The level's account, for a page that is not there yet: it reads it once built.
      "publish LevelResult", "page UIClearingView shown",
      // The restart button.
      "publish ReStartGame", "page UIMainView shown", "page UIClearingView hidden", "log GameStart",
      "publish GameStart", "page UIMainView hidden", "page UIBattleView shown",
      // The result page exists now: it shows before the result is published, and gets it.
      "publish EndGame", "page UIBattleView hidden", "page UIClearingView shown",
      "publish ResultInit [true,1000,1000]", "publish LevelResult"};
  EXPECT_EQ(steps, expected);
  ASSERT_EQ(frames.size(), expected.size());
  EXPECT_LE(frames[0], 8u) << "the main page after the load chain: dep.all, the shared bundle, the page";
  EXPECT_EQ(frames[1], frames[3]) << "the main page goes in the step of the touch";
  EXPECT_GT(frames[2], frames[0]) << "a touch, not a start before the page showed";
  EXPECT_EQ(frames[13], frames[16]) << "the second time the battle page exists and shows at once";
  EXPECT_EQ(frames[10], frames[6] + 3) << "autoplay taps NEXT three frames after the level ended";

  // Score and bar: published from 0 as the level goes, the bar never past 1; the second level
  // starts again from 0 and 0.
  std::vector<int> scores;
  std::vector<double> bars;
  for (const json& e : events) {
    if (e["ev"] != "publish") continue;
    if (e["name"] == "BattleScore") scores.push_back(e["args"][0]);
    if (e["name"] == "BattleBar") bars.push_back(e["args"][0]);
  }
  ASSERT_GT(scores.size(), 20u);
  EXPECT_EQ(scores.front(), 0);
  EXPECT_EQ(bars.front(), 0.0);
  EXPECT_GT(*std::max_element(scores.begin(), scores.end()), 20);
  EXPECT_GT(*std::max_element(bars.begin(), bars.end()), 0.5);
  EXPECT_LE(*std::max_element(bars.begin(), bars.end()), 1.0);
  EXPECT_GE(std::count(scores.begin(), scores.end(), 0), 2) << "reset when the second level starts";

  const json rep = ReadJson(report);
  EXPECT_EQ(rep["levels_completed"], 2);
  EXPECT_EQ(rep["errors"], 0);
  EXPECT_EQ(rep["frames_to_main_page"], frames[0]);
  EXPECT_TRUE(rep["ms_to_main_page"].is_number());
  // Autoplay takes every piece: three stars each time, and a long row.
  EXPECT_EQ(rep["stars"], json::parse("[3, 3]"));
  EXPECT_GE(rep["best_combo"].get<int>(), 50);
  std::vector<json> judged, results;
  for (const json& e : events) {
    if (e["ev"] == "judged") judged.push_back(e);
    if (e["ev"] == "publish" && e["name"] == "LevelResult") results.push_back(e);
  }
  ASSERT_EQ(judged.size(), 2u);
  ASSERT_EQ(results.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(judged[i]["level"], int(i) + 1);
    EXPECT_EQ(judged[i]["score"], judged[i]["available"]);
    EXPECT_EQ(results[i]["args"][0], judged[i]["level"]);
    EXPECT_EQ(results[i]["args"][1], judged[i]["score"]);
    EXPECT_EQ(results[i]["args"][4], judged[i]["stars"]);
  }
  EXPECT_EQ(results[1]["args"][6].get<int>(),
            1 + judged[0]["score"].get<int>() + judged[1]["score"].get<int>())
      << "the running total from the stored default of 1";
}

TEST_F(GamePlay, WithoutTouchesTheMainPageWaitsAndNoLevelStarts) {
  const fs::path trace = dir / "trace.jsonl", report = dir / "report.json";
  const CommandResult r = Game("--frames 240 --trace " + trace.string() + " --report " + report.string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Steps(ReadJsonLines(trace), nullptr), std::vector<std::string>{"page UIMainView shown"});
  EXPECT_EQ(ReadJson(report)["levels_completed"], 0);
}

TEST_F(GamePlay, AGameWithoutPageBundlesReportsNoMainPage) {
  fs::remove_all(dir / "assets");
  fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "assets", dir / "assets", fs::copy_options::recursive);
  fs::remove_all(dir / "assets/bundles");
  const CommandResult pack = PackAssets(KESTRUM_PACK, dir / "assets", package);
  ASSERT_EQ(pack.status, 0) << pack.output;
  const fs::path report = dir / "report.json";
  const CommandResult r = Game("--autoplay --frames 120 --report " + report.string());
  EXPECT_EQ(r.status, 3) << "the run ended as asked but logged an error: " << r.output;
  const json rep = ReadJson(report);
  EXPECT_TRUE(rep["frames_to_main_page"].is_null());
  EXPECT_TRUE(rep["ms_to_main_page"].is_null());
  EXPECT_EQ(rep["levels_completed"], 0) << "autoplay only touches pages; with none, nothing starts";
  EXPECT_NE(r.output.find("[UI] Cant sync load your ui prefab."), std::string::npos) << r.output;
}

}  // namespace
