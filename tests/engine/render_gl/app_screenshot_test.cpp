// The game binary's drawing side, run as a user runs it: headless screenshots, the report's
// drawing figures, a window where a display exists and a clear refusal where none does.
#include <gtest/gtest.h>

#include <filesystem>

#include <stb_image.h>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

glm::ivec2 PngSize(const fs::path& p) {
  int w = 0, h = 0, n = 0;
  if (!stbi_info(p.c_str(), &w, &h, &n)) return {0, 0};
  return {w, h};
}

// The picture is the frame, not a blank buffer: sky blue in the top corner, the dark belt
// in the middle of the bottom edge.
void ExpectLevelPicture(const fs::path& p) {
  int w = 0, h = 0, n = 0;
  stbi_uc* png = stbi_load(p.c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(png) << p;
  auto at = [&](int x, int y) {
    return glm::ivec3(png[(y * w + x) * 3], png[(y * w + x) * 3 + 1], png[(y * w + x) * 3 + 2]);
  };
  const glm::ivec3 sky = at(2, 2), belt = at(w / 2, h - 3);
  EXPECT_GT(sky.b, sky.r + 60) << p;
  EXPECT_LT(belt.r + belt.g + belt.b, 3 * 120) << p;
  EXPECT_GT(belt.r + belt.g + belt.b, 3 * 20) << p;
  stbi_image_free(png);
}

class AppScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::TempDir();
    const fs::path assets = dir / "assets";
    fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "tests/engine/render_gl/level_frame", assets,
             fs::copy_options::recursive);
    fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "assets/resources/meshes", assets / "resources/meshes",
             fs::copy_options::recursive);
    package = dir / "level.zip";
    const CommandResult r = PackAssets(KESTRUM_PACK, assets, package);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  // The game with `args`, its report in r.json.
  CommandResult Game(const std::string& args, const std::string& env = "SDL_VIDEODRIVER=offscreen") {
    return RunCommand("env " + env + " " + KESTRUM_BIN + " --package " + package.string() + " --data-dir " +
                      (dir / "data").string() + " --report " + (dir / "r.json").string() + " " + args);
  }
  fs::path dir, package;
};

TEST_F(AppScreenshot, HeadlessScreenshotOfTheLastOrANamedFrameWithDrawingFigures) {
  const fs::path last = dir / "last.png";
  CommandResult r = Game("--headless --frames 12 --screenshot " + last.string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(PngSize(last), glm::ivec2(720, 1280));
  ExpectLevelPicture(last);
  nlohmann::json report = ReadJson(dir / "r.json");
  ASSERT_TRUE(report["draw_calls_per_frame"].is_number()) << report.dump();
  EXPECT_GT(report["draw_calls_per_frame"].get<double>(), 1);
  EXPECT_LE(report["draw_calls_per_frame"].get<double>(), 40);
  EXPECT_GT(report["triangles_per_frame"].get<double>(), 10000);
  EXPECT_EQ(report["errors"], 0);

  const fs::path named = dir / "named.png";
  r = Game("--headless --frames 30 --width 360 --height 640 --screenshot " + named.string() +
           " --screenshot-at 7");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(PngSize(named), glm::ivec2(360, 640));

  // Without a screenshot nothing is drawn, and the figures say so.
  r = Game("--headless --frames 5");
  ASSERT_EQ(r.status, 0) << r.output;
  report = ReadJson(dir / "r.json");
  EXPECT_TRUE(report["draw_calls_per_frame"].is_null());
  EXPECT_TRUE(report["triangles_per_frame"].is_null());
}

TEST_F(AppScreenshot, AScreenshotThatCannotBeMadeFailsTheRunWithAReason) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--frames 10 --screenshot " + (dir / "late.png").string() + " --screenshot-at 50", "before frame 50"},
      {"--frames 3 --screenshot " + (dir / "no/such/dir/shot.png").string(), "no/such/dir/shot.png"},
  };
  for (const Case& c : cases) {
    const CommandResult r = Game("--headless " + c.args);
    EXPECT_EQ(r.status, 1) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
  }
}

TEST_F(AppScreenshot, WithoutADisplayAWindowIsRefusedClearly) {
  // SDL's dummy driver stands for a machine with no display, whatever this one has.
  const CommandResult r = Game("--frames 3", "SDL_VIDEODRIVER=dummy");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
  const nlohmann::json report = ReadJson(dir / "r.json");
  EXPECT_EQ(report["exit_reason"], "error");
}

TEST_F(AppScreenshot, AWindowOnAnXDisplayRunsOnTheRealClockAndShootsItsLastFrame) {
  if (RunCommand("command -v xvfb-run").status != 0)
    GTEST_SKIP() << "xvfb-run is not installed (make deps installs it)";
  const fs::path shot = dir / "window.png";
  const CommandResult r = Game("--frames 20 --width 300 --height 500 --screenshot " + shot.string(),
                        "-u SDL_VIDEODRIVER xvfb-run -a -s '-screen 0 800x800x24'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(PngSize(shot), glm::ivec2(300, 500));
  ExpectLevelPicture(shot);  // read before the window showed it, when it was still whole
  const nlohmann::json report = ReadJson(dir / "r.json");
  EXPECT_EQ(report["frames"], 20);
  EXPECT_TRUE(report["draw_calls_per_frame"].is_number());
}

}  // namespace
