// `kestrum --scene cutter` as a user runs it: headless with a screenshot of a frame just after
// the first cut.
#include <gtest/gtest.h>

#include <filesystem>

#include <stb_image.h>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(CutterScene, RunsHeadlessAndDrawsTheCut) {
  const fs::path dir = testing_support::TempDir();
  const fs::path shot = dir / "cut.png", report = dir / "r.json";
  const testing_support::CommandResult run = testing_support::RunCommand(
      std::string(KESTRUM_BIN) + " --headless --package " + KESTRUM_SOURCE_DIR + "/assets" + " --data-dir " +
      (dir / "data").string() + " --scene cutter --frames 60" + " --width 320 --height 240 --screenshot " +
      shot.string() + " --screenshot-at 45" + " --report " + report.string());
  ASSERT_EQ(run.status, 0) << run.output;
  const nlohmann::json r = testing_support::ReadJson(report);
  EXPECT_EQ(r.value("errors", -1), 0) << r.dump();
  EXPECT_EQ(r.value("exit_reason", ""), "frames");

  // Sky behind, and fruit-coloured halves (warm: red over blue) in the middle of the picture.
  int w = 0, h = 0, n = 0;
  stbi_uc* png = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(png);
  int warm = 0;
  for (int i = 0; i < w * h; ++i) warm += png[i * 3] > png[i * 3 + 2] + 60;
  EXPECT_GT(png[2], png[0] + 60);  // the top-left corner is sky
  EXPECT_GT(warm, w * h / 200);
  stbi_image_free(png);
}

}  // namespace
