// The figures the game measures of itself, from whole autoplay runs of the shipped content.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/sanitizer.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace testing_support;

fs::path Shipped(const fs::path& dir) {
  const fs::path out = dir / "pkg";
  const CommandResult r = PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", out, " --folder");
  EXPECT_EQ(r.status, 0) << r.output;
  return out;
}

// `extra`: more options, and the run's own name for its files.
nlohmann::json Autoplay(const fs::path& pkg, const fs::path& dir, int levels, const std::string& extra = "",
                        const std::string& name = "") {
  const fs::path data = dir / ("data" + name + std::to_string(levels));
  const fs::path report = dir / ("r" + name + std::to_string(levels) + ".json");
  const CommandResult r = RunCommand(std::string(KESTRUM_BIN) + " --package " + pkg.string() + " --data-dir " +
                                     data.string() + " --headless --autoplay --levels " + std::to_string(levels) +
                                     " --report " + report.string() + extra);
  EXPECT_EQ(r.status, 0) << r.output;
  return nlohmann::json::parse(ReadText(report));
}

// Every level of the shipped table, once.
TEST(RunFigures, AnAutoplayReportsItsFrameTimesMemoryAndAllocations) {
  const fs::path dir = TempDir();
  const int tableLevels =
      static_cast<int>(ReadJson(fs::path(KESTRUM_SOURCE_DIR) / "assets/resources/ConfigAsset/LevelValue.json")["param"].size());
  const nlohmann::json report = Autoplay(Shipped(dir), dir, tableLevels);
  ASSERT_EQ(report["levels_completed"], tableLevels) << report.dump();
  for (const char* field : {"frame_us_median", "frame_us_p99", "frame_us_max", "physics_us_median",
                            "bullet_us_median", "load_frame_us_max", "autoplay_us_median", "allocs_per_frame",
                            "startup_allocs", "peak_rss_kb", "objects_alive", "ms_to_main_page",
                            "process_ms_to_main_page"})
    ASSERT_TRUE(report[field].is_number()) << field << ": " << report.dump();
  // Bullet's step is a part of the whole fixed step, which is a part of the frame.
  EXPECT_GT(report["bullet_us_median"].get<double>(), 0);
  EXPECT_GE(report["physics_us_median"].get<double>(), report["bullet_us_median"].get<double>());
  EXPECT_GT(report["frame_us_median"].get<double>(), 0);
  EXPECT_GE(report["frame_us_p99"].get<double>(), report["frame_us_median"].get<double>());
  // The worst frame is one of the frames the median and p99 are taken over.
  EXPECT_GE(report["frame_us_max"].get<double>(), report["frame_us_p99"].get<double>());
  EXPECT_GT(report["load_frame_us_max"].get<double>(), 0);
  EXPECT_GE(report["autoplay_us_median"].get<double>(), 0);
  // Reading the package, checking it and building the scene allocate; steady frames do not.
  EXPECT_GT(report["startup_allocs"].get<double>(), 0);
  // The process started before its statics were made.
  EXPECT_GE(report["process_ms_to_main_page"].get<double>(), report["ms_to_main_page"].get<double>() - 10.0);
  // Steady frames allocate nothing: every kept list is sized before the level, frames that read
  // bundles count as page changes; the "+2" pops are pooled and the row's texts written in place,
  // so the hits' feedback, playing on through the frames after each hit, adds nothing.
  EXPECT_EQ(report["allocs_per_frame"].get<double>(), 0.0);
  EXPECT_GE(report["best_combo"].get<int>(), 50) << "the row was on screen";
  EXPECT_EQ(report["stars"].size(), static_cast<size_t>(tableLevels));
  EXPECT_GT(report["peak_rss_kb"].get<int64_t>(), 1000);
  EXPECT_GT(report["objects_alive"].get<int64_t>(), 0);
  EXPECT_TRUE(report["render_cpu_us_median"].is_null()) << "nothing was drawn";
  EXPECT_EQ(report["driver_allocs_per_frame"].get<double>(), 0.0) << "no graphics stack was loaded";
}

// A run whose scene shows no main page measures no play frame: what it cannot know is null, its
// loading frames still have a worst one.
TEST(RunFigures, ARunWithoutTheMainPageHasOnlyLoadingFigures) {
  const fs::path dir = TempDir();
  const fs::path reportPath = dir / "r.json";
  const CommandResult r = RunCommand(std::string(KESTRUM_BIN) + " --package " + Shipped(dir).string() +
                                     " --data-dir " + (dir / "data").string() +
                                     " --headless --scene cutter --frames 20 --report " + reportPath.string());
  ASSERT_EQ(r.status, 0) << r.output;
  const nlohmann::json report = nlohmann::json::parse(ReadText(reportPath));
  for (const char* field : {"frame_us_median", "frame_us_p99", "frame_us_max", "autoplay_us_median",
                            "allocs_per_frame", "startup_allocs", "ms_to_main_page", "process_ms_to_main_page"})
    EXPECT_TRUE(report[field].is_null()) << field << ": " << report.dump();
  EXPECT_TRUE(report["load_frame_us_max"].is_number()) << report.dump();
}

// The trace writer's allocations are its own: a run with --trace gives the figure of one without,
// though every knife stroke then writes a line.
TEST(RunFigures, TheTraceLeavesTheAllocationFigureAlone) {
  const fs::path dir = TempDir();
  const fs::path pkg = Shipped(dir);
  const nlohmann::json plain = Autoplay(pkg, dir, 2, "", "plain");
  const nlohmann::json traced = Autoplay(pkg, dir, 2, " --trace " + (dir / "t.jsonl").string(), "traced");
  ASSERT_TRUE(traced["allocs_per_frame"].is_number()) << traced.dump();
  EXPECT_EQ(traced["allocs_per_frame"], plain["allocs_per_frame"]);
  EXPECT_EQ(traced["allocs_per_frame"].get<double>(), 0.0);
  EXPECT_GT(ReadJsonLines(dir / "t.jsonl").size(), 500u);
}

// Edits to the level table cannot break the figure: objects copied on a placement frame start
// on the next one, which counts with the placement. Each row is level 1 of its own package.
TEST(RunFigures, EditedLevelRowsKeepTheAllocationFigure) {
  const std::vector<std::vector<std::string>> rows = {
      {"0:5", "1:6", "2:5", "4:4"},                     // more of one kind than the first level had
      {"3:19"},                                         // one kind only, the longest
      {"0:2", "-1:1", "1:2", "-1:1", "2:2", "-1:1", "3:2", "-1:1", "4:2", "-1:1", "0:4"},  // boards between
      {"4:10", "-1:3", "0:10", "2:10"},                 // boards in a row
  };
  const fs::path dir = TempDir();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(rows[i]));
    const fs::path assets = dir / ("assets" + std::to_string(i));
    fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    const fs::path table = assets / "resources/ConfigAsset/LevelValue.json";
    nlohmann::json levels = ReadJson(table);
    levels["param"][0]["FruitTypesNew"] = rows[i];
    std::ofstream(table, std::ios::trunc) << levels.dump();
    const fs::path pkg = dir / ("pkg" + std::to_string(i));
    const CommandResult pack = PackAssets(KESTRUM_PACK, assets, pkg, " --folder");
    ASSERT_EQ(pack.status, 0) << pack.output;
    const nlohmann::json report = Autoplay(pkg, dir, 1, "", "row" + std::to_string(i));
    ASSERT_EQ(report["levels_completed"], 1) << report.dump();
    EXPECT_EQ(report["allocs_per_frame"].get<double>(), 0.0) << report.dump();
  }
}

// Drawn frames allocate nothing of the game's either; what the GL driver allocates (a software
// rasteriser bins every triangle into fresh blocks, compiles a program variant the first time a
// level draws with it, on its own threads or inside the frame's GL calls) is its part, reported
// apart. The split must not depend on the machine: the rasteriser's thread count, a warm or cold
// shader cache.
class DrawnRun : public testing::TestWithParam<const char*> {};

TEST_P(DrawnRun, LeavesItsAllocationsToTheGlDriver) {
  const std::string env = GetParam();
#if defined(KESTRUM_ASAN)
  // The sanitizer owns malloc, so only operator new is counted, and a drawn run takes it a minute:
  // one machine set-up is enough to check the drawn path's memory there.
  if (env != "LP_NUM_THREADS=0") GTEST_SKIP() << "one set-up under the address sanitizer";
#endif
  const fs::path dir = TempDir();
  const std::string cache = "MESA_SHADER_CACHE_DIR=" + (dir / "shader-cache").string() + " ";
  const fs::path pkg = Shipped(dir);
  const fs::path data = dir / "data";
  const fs::path reportPath = dir / "r.json";
  const CommandResult r = RunCommand(cache + env + " " + KESTRUM_BIN + " --package " + pkg.string() + " --data-dir " +
                                     data.string() + " --headless --autoplay --levels 1 --report " +
                                     reportPath.string() + " --width 180 --height 320 --screenshot " +
                                     (dir / "shot.png").string());
  ASSERT_EQ(r.status, 0) << r.output;
  const nlohmann::json report = nlohmann::json::parse(ReadText(reportPath));
  ASSERT_TRUE(report["allocs_per_frame"].is_number()) << report.dump();
  ASSERT_TRUE(report["driver_allocs_per_frame"].is_number()) << report.dump();
  const double all = report["allocs_per_frame"].get<double>();
  const double driver = report["driver_allocs_per_frame"].get<double>();
  EXPECT_GT(driver, 0) << "a software rasteriser allocates as it draws: " << report.dump();
  EXPECT_EQ(all - driver, 0.0) << "the game's own allocations in steady drawn frames, x frames = "
                               << (all - driver) * report["frames"].get<double>() << ": " << report.dump();
}

INSTANTIATE_TEST_SUITE_P(RunFigures, DrawnRun,
                         testing::Values("LP_NUM_THREADS=0", "LP_NUM_THREADS=2", "LP_NUM_THREADS=8",
                                         "MESA_SHADER_CACHE_DISABLE=true"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The pools grow to the largest crowd of one kind they have seen on the track, which holds 20
// objects at once; past the table every level is a new one, so they may still meet a larger
// crowd late, but never more than one track's worth: a leak would grow with every level.
TEST(RunFigures, NothingGrowsAcrossAHundredLevels) {
#if defined(KESTRUM_ASAN)
  // The sanitizer holds freed memory back (its quarantine) and runs the levels ten times slower:
  // the peak it shows is its own, and the run would take minutes.
  GTEST_SKIP() << "memory growth is measured without the address sanitizer";
#endif
  const fs::path dir = TempDir();
  const fs::path pkg = Shipped(dir);
  // Every knife earned before the runs start: a knife unlocked along the way is taken up on the
  // main page and its model made once (six at most, by design), which is not growth.
  for (int levels : {30, 100}) {
    fs::create_directories(dir / ("data" + std::to_string(levels)));
    std::ofstream(dir / ("data" + std::to_string(levels)) / "prefs.json") << R"({"TotalScore": 1000000})";
  }
  // Start-up's worker threads (read-ahead, mesh decoding, sounds, the music) each take an arena of
  // the allocator, shaped by how their work interleaved with the game's: on a busy machine that
  // moves a run's peak by a couple of megabytes either way. One arena makes the peak the game's own.
  setenv("MALLOC_ARENA_MAX", "1", 1);
  const nlohmann::json early = Autoplay(pkg, dir, 30);
  const nlohmann::json hundred = Autoplay(pkg, dir, 100);
  unsetenv("MALLOC_ARENA_MAX");
  ASSERT_EQ(hundred["levels_completed"], 100);
  const int64_t earlyPeak = early["peak_rss_kb"].get<int64_t>();
  const int64_t hundredPeak = hundred["peak_rss_kb"].get<int64_t>();
  EXPECT_LE(hundredPeak - earlyPeak, 2048) << earlyPeak << " after 30 levels, " << hundredPeak << " after 100";
  // A fruit is at most 9 objects (a root and 8 pieces).
  EXPECT_LE(hundred["objects_alive"].get<int64_t>() - early["objects_alive"].get<int64_t>(), 20 * 9)
      << early["objects_alive"] << " after 30 levels, " << hundred["objects_alive"] << " after 100";
}

}  // namespace
