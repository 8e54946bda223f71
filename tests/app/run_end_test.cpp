// How a headless run ends when it cannot do what it was asked: a level that never ends, a main
// page that never shows, progress that cannot be saved, a trace that cannot be written. Each ends
// with a clear line, the right exit_reason and a non-zero status, and never a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace testing_support;

// The shipped content as a folder package; `withoutPages` deletes its bundle files (dep.all kept),
// so no page can load.
fs::path ShippedPackage(const fs::path& dir, bool withoutPages) {
  const fs::path out = dir / (withoutPages ? "nopages" : "pkg");
  const CommandResult r = PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", out, " --folder");
  EXPECT_EQ(r.status, 0) << r.output;
  if (withoutPages) {
    for (const auto& e : fs::directory_iterator(out / "assets/AssetBundles"))
      if (e.path().filename() != "dep.all") fs::remove(e.path());
  }
  return out;
}

// The shipped content with the result page's bundle cut short: the game plays on without the page,
// logging why it cannot show it.
fs::path PackageWithoutResultPage(const fs::path& dir) {
  const fs::path out = dir / "noresult";
  const CommandResult r = PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", out, " --folder");
  EXPECT_EQ(r.status, 0) << r.output;
  const fs::path bundles = out / "assets/AssetBundles";
  const std::string deps = ReadText(bundles / "dep.all");
  const size_t page = deps.find("ui/UIClearingView");
  const size_t file = deps.find(".kestrum", page);
  EXPECT_TRUE(page != std::string::npos && file != std::string::npos && file >= 40);
  if (file == std::string::npos || file < 40) return out;
  fs::resize_file(bundles / deps.substr(file - 40, 48), 100);
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Case {
  const char* name;
  int package;  // 0: the shipped one, 1: without pages, 2: without the result page
  std::string args;
  std::function<void(const fs::path& data)> prepare;  // the data folder before the run
  int status;
  const char* exitReason;
  const char* message;  // in the output
  std::function<void(const nlohmann::json& report, const fs::path& data, const std::string& output)> check;
};

TEST(RunEnd, RunsThatCannotDoWhatTheyWereAskedEndNonZero) {
  const fs::path dir = TempDir();
  const fs::path packages[] = {ShippedPackage(dir, false), ShippedPackage(dir, true), PackageWithoutResultPage(dir)};
  auto frames = [](uint64_t n) {
    return [n](const nlohmann::json& report, const fs::path&, const std::string&) { EXPECT_EQ(report["frames"], n); };
  };
  const Case cases[] = {
      {"no autoplay: no level ever ends", false, "--levels 1", nullptr, 1, "stalled", "no level ended in 18000 frames",
       frames(18000)},
      {"a scene without levels", false, "--scene cutter --autoplay --levels 2", nullptr, 1, "stalled",
       "no level ended in 18000 frames", frames(18000)},
      {"page bundles missing, levels asked", true, "--autoplay --levels 1", nullptr, 1, "error",
       "the main page did not show within 600 frames", frames(600)},
      {"page bundles missing, default frame cap", true, "--autoplay", nullptr, 1, "error",
       "the main page did not show within 600 frames", frames(600)},
      {"levels not reached within the frame cap", false, "--autoplay --levels 3 --frames 300", nullptr, 1, "frames",
       "--levels 3 not reached within --frames 300", frames(300)},
      {"a trace that cannot be written", false, "--autoplay --frames 200 --trace /dev/full", nullptr, 1, "error",
       "cannot write the trace file '/dev/full'", frames(200)},
      {"prefs.json is a folder", false, "--autoplay --levels 1",
       [](const fs::path& data) { fs::create_directories(data / "prefs.json/keep"); }, 1, "error",
       "progress could not be saved",
       [](const nlohmann::json& report, const fs::path& data, const std::string& output) {
         EXPECT_EQ(report["levels_completed"], 1);
         EXPECT_TRUE(report["final_level"].is_null());  // nothing could be read, so nothing is known stored
         EXPECT_GE(report["errors"].get<int>(), 1);
         EXPECT_NE(output.find("is a folder"), std::string::npos);
         EXPECT_TRUE(fs::is_directory(data / "prefs.json/keep"));
       }},
      {"prefs.json is a folder, nothing to save", false, "--frames 10",
       [](const fs::path& data) { fs::create_directories(data / "prefs.json"); }, 1, "error",
       "progress could not be saved", nullptr},
      // The temp file of every save is a folder, as a read-only or full data folder would refuse it.
      {"every save fails", false, "--autoplay --levels 2",
       [](const fs::path& data) {
         std::ofstream(data / "prefs.json") << R"({"CurLevel": 42})";
         fs::create_directories(data / "prefs.json.tmp/keep");
       },
       1, "error", "progress could not be saved",
       [](const nlohmann::json& report, const fs::path& data, const std::string& output) {
         EXPECT_EQ(report["levels_completed"], 2);
         EXPECT_EQ(report["final_level"], 42);  // what the file holds, not the 44 in memory
         const int failed = Count(output, "cannot write preferences");
         EXPECT_GE(failed, 2);
         EXPECT_GE(report["errors"].get<int>(), failed);
         EXPECT_EQ(ReadText(data / "prefs.json"), R"({"CurLevel": 42})");
       }},
      // Ended as asked, but not well: scripts see it in the status.
      {"error lines in a run that ends as asked", 2, "--autoplay --frames 1500", nullptr, 3, "frames",
       "the run logged", [](const nlohmann::json& report, const fs::path&, const std::string& output) {
         EXPECT_GE(report["errors"].get<int>(), 1);
         EXPECT_NE(output.find("[error]"), std::string::npos);
       }},
      // Other statuses win: the frame cap missed the levels asked for.
      {"error lines and levels not reached", 2, "--autoplay --levels 3 --frames 1500", nullptr, 1, "frames",
       "--levels 3 not reached", nullptr},
      {"a normal run still ends well", false, "--autoplay --levels 1", nullptr, 0, "levels", "",
       [](const nlohmann::json& report, const fs::path&, const std::string&) {
         EXPECT_EQ(report["final_level"], 2);
         EXPECT_EQ(report["errors"], 0);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = dir / ("data" + std::to_string(n));
    const fs::path report = dir / ("r" + std::to_string(n++) + ".json");
    fs::create_directories(data);
    if (c.prepare) c.prepare(data);
    const CommandResult r = RunCommand(std::string(KESTRUM_BIN) + " --headless --package " +
                                       packages[c.package].string() + " --data-dir " + data.string() +
                                       " --report " + report.string() + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    const nlohmann::json json = ReadJson(report);
    ASSERT_TRUE(json.is_object()) << r.output;
    EXPECT_EQ(json["exit_reason"], c.exitReason);
    if (c.check) c.check(json, data, r.output);
  }
}

}  // namespace
