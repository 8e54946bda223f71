// The game as a player sees it, drawn by the game itself (headless, fixed clock, a fresh player)
// and compared with reference pictures by kestrum-shotdiff: the kitchen, the shadows on the
// belt and the counter, the fruit, the juice and its stains, the blade's sweep, an obstacle, the
// finish gate's confetti and the result page's, a bonus level's golden belt.
//
// Tolerance: a pixel counts as different when a channel is more than 8 of 255 apart, and a
// picture fails when more than 1% of its pixels differ. Mesa's software rasteriser draws the
// same picture every run; the margin covers its rounding on other vector widths and thread
// counts (LP_NUM_THREADS), not a change of what is drawn. A change meant to alter the pictures
// redraws them: KESTRUM_REDRAW_PICTURES=1 build/dev/tests/game/looks/test_look_pictures
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

struct Picture {
  const char* name;
  int level;  // the stored level a fresh player starts at
  int frame;  // the frame shot
  const char* env = "";  // more of the run's environment
};

void PrintTo(const Picture& p, std::ostream* os) { *os << p.name; }

const Picture kPictures[] = {
    {"level1_approach", 1, 150},  // fruit riding in over the counter, their shadows on the belt
    {"level1_chop", 1, 400},      // a chop: juice, stains on the belt, the blade's sweep
    {"level3_board", 3, 200},     // an obstacle and its shadow, red apples with stalks and leaves
    {"level1_result", 1, 800, "KESTRUM_AUTOPLAY_NEXT_AFTER=200"},  // the gate's confetti, the page's over it
    {"level2_begins", 1, 790},    // the next level starts clean: the gate's confetti ended with its level
    {"level15_bonus", 15, 300},   // a bonus level's golden belt
};

class LookPictures : public testing::TestWithParam<Picture> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(TempDir());
    const CommandResult r = PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", *dir_ / "game.zip");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path* dir_;
};
fs::path* LookPictures::dir_ = nullptr;

TEST_P(LookPictures, TheGameDrawsWhatTheReferenceShows) {
  const Picture& p = GetParam();
  const fs::path data = *dir_ / (std::string(p.name) + "_data");
  fs::create_directories(data);
  if (p.level > 1) std::ofstream(data / "prefs.json") << "{\"CurLevel\": " << p.level << "}";
  const fs::path shot = *dir_ / (std::string(p.name) + ".png");
  const CommandResult r =
      RunCommand(std::string("env SDL_VIDEODRIVER=offscreen ") + p.env + " " + KESTRUM_BIN + " --package " +
                 (*dir_ / "game.zip").string() + " --data-dir " + data.string() + " --headless --autoplay --frames " +
                 std::to_string(p.frame) + " --width 180 --height 320 --screenshot " + shot.string() +
                 " --screenshot-at " + std::to_string(p.frame));
  ASSERT_EQ(r.status, 0) << r.output;
  const fs::path reference = fs::path(KESTRUM_SOURCE_DIR) / "tests/game/looks/pictures" / (std::string(p.name) + ".png");
  if (const char* redraw = std::getenv("KESTRUM_REDRAW_PICTURES"); redraw && std::string(redraw) == "1") {
    fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "redrew " << reference;
  }
  ASSERT_TRUE(fs::exists(reference)) << reference << " is missing; redraw the pictures (see the top of this file)";
  const CommandResult diff = RunCommand(std::string(KESTRUM_SHOTDIFF) + " " + reference.string() + " " +
                                        shot.string() + " --tolerance 8 --max-share 0.01");
  EXPECT_EQ(diff.status, 0) << p.name << ": " << diff.output << " (this run's picture: " << shot
                            << "; a change meant to alter the picture, the pages' included, redraws them: see the top "
                               "of this file)";
}

// The browser's package (as `make web-pack` packs it: tools/web/pack-args) holds fewer,
// coarser font atlases in a zip of plain entries. It plays the same game and draws the same
// picture as the desktop's package, within the tolerance above, at the phone's size.
TEST(LookPictures, TheBrowsersPackagePlaysAndDrawsAsTheDesktopsDoes) {
  const fs::path dir = TempDir();
  const fs::path assets = fs::path(KESTRUM_SOURCE_DIR) / "assets";
  ASSERT_EQ(PackAssets(KESTRUM_PACK, assets, dir / "desktop.zip").status, 0);
  const CommandResult web =
      PackAssets(KESTRUM_PACK, assets, dir / "web.zip", std::string(" ") + KESTRUM_WEB_PACK_ARGS);
  ASSERT_EQ(web.status, 0) << web.output;
  EXPECT_LT(fs::file_size(dir / "web.zip"), fs::file_size(dir / "desktop.zip") * 3 / 2) << "stored plain, yet smaller fonts";
  nlohmann::json reports[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "desktop" : "web";
    const CommandResult r = RunCommand(std::string("env SDL_VIDEODRIVER=offscreen ") + KESTRUM_BIN + " --package " +
                                       (dir / (name + ".zip")).string() + " --data-dir " + (dir / name).string() +
                                       " --headless --autoplay --frames 400 --width 360 --height 640 --screenshot " +
                                       (dir / (name + ".png")).string() + " --screenshot-at 400 --report " +
                                       (dir / (name + ".json")).string());
    ASSERT_EQ(r.status, 0) << r.output;
    reports[i] = ReadJson(dir / (name + ".json"));
  }
  for (const char* figure : {"score_events", "sounds_played", "best_combo", "frames_to_main_page", "draw_calls_per_frame",
                             "triangles_per_frame", "objects_alive", "errors", "final_level"})
    EXPECT_EQ(reports[0][figure], reports[1][figure]) << figure;
  const CommandResult diff = RunCommand(std::string(KESTRUM_SHOTDIFF) + " " + (dir / "desktop.png").string() + " " +
                                        (dir / "web.png").string() + " --tolerance 8 --max-share 0.01");
  EXPECT_EQ(diff.status, 0) << diff.output;
}

INSTANTIATE_TEST_SUITE_P(Game, LookPictures, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<Picture>& param) { return std::string(param.param.name); });

}  // namespace
