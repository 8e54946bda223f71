// A frame of a level, drawn offscreen from a scene file with the game's generated meshes: the
// picture a player sees must hold a sky, a track and fruit in their colours on that track, in
// few draw calls. The scene (level_frame/) lays out twenty track objects as a level does.
#include <filesystem>

#include "engine/assets/resources.h"
#include "tests/engine/render_gl/render_fixture.h"
#include "tests/support/test_support.h"

namespace render_test {
namespace {

namespace fs = std::filesystem;

enum class Look { Other, Sky, Track, Red, Orange, Green, Yellow };

// By hue, since lighting changes brightness: what a viewer would call the pixel.
Look Classify(glm::ivec4 p) {
  const float r = p.r / 255.0f, g = p.g / 255.0f, b = p.b / 255.0f;
  const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const float s = hi > 0 ? (hi - lo) / hi : 0;
  if (s < 0.2f && hi > 0.12f && hi < 0.8f) return Look::Track;  // the belt, grey in light and shade
  if (s < 0.35f) return Look::Other;
  float h = 0;
  if (hi == r)
    h = 60 * std::fmod((g - b) / (hi - lo), 6.0f);
  else if (hi == g)
    h = 60 * ((b - r) / (hi - lo) + 2);
  else
    h = 60 * ((r - g) / (hi - lo) + 4);
  if (h < 0) h += 360;
  if (h >= 195 && h <= 235) return Look::Sky;
  if (h < 12 || h > 345) return Look::Red;
  if (h >= 18 && h < 42) return s > 0.8f ? Look::Orange : Look::Other;  // less saturated: wood
  if (h >= 48 && h < 65) return Look::Yellow;
  if (h >= 75 && h < 160) return Look::Green;
  return Look::Other;
}

class LevelFrame : public RenderFixture {
 protected:
  LevelFrame() { windowSize = {270, 480}; }  // a phone's shape, big enough to see the far fruit
  void SetUp() override {
    const fs::path pkg = testing_support::TempDir() / "pkg";
    fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "tests/engine/render_gl/level_frame", pkg,
             fs::copy_options::recursive);
    fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "assets/resources/meshes", pkg / "resources/meshes",
             fs::copy_options::recursive);
    engine::RuntimeConfig config;
    config.packagePath = pkg.string();
    Open(config);
    rt->Service<engine::Resources>().LoadScene("main");
  }
};

TEST_F(LevelFrame, ShowsFruitInTheirColoursOnTheTrackUnderASkyInFewDrawCalls) {
  engine::LogCapture log;
  Frame();
  EXPECT_EQ(log.Count(engine::LogLevel::Warning) + log.Count(engine::LogLevel::Error), 0);
  EXPECT_LE(renderer->lastFrame().drawCalls, 40);
  EXPECT_GT(renderer->lastFrame().triangles, 10000);

  // A fruit pixel is over the track when the belt shows a little below it on screen (nearer the
  // camera): the fruit stands on it rather than floating in the sky.
  int counts[7] = {};
  int onTrack[7] = {};
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      const Look look = Classify(At(x, y));
      ++counts[int(look)];
      for (int below = y + 1; below < std::min(size.y, y + size.y / 8); ++below)
        if (Classify(At(x, below)) == Look::Track) {
          ++onTrack[int(look)];
          break;
        }
    }
  const int total = size.x * size.y;
  EXPECT_GT(counts[int(Look::Sky)], total / 10) << "a sky above the track";
  EXPECT_GT(counts[int(Look::Track)], total / 4) << "the track leads up the screen";
  for (Look fruit : {Look::Red, Look::Orange, Look::Green}) {
    EXPECT_GT(counts[int(fruit)], 10) << "fruit colour " << int(fruit);
    EXPECT_GT(onTrack[int(fruit)], counts[int(fruit)] * 3 / 4)
        << "fruit colour " << int(fruit) << " over the track";
  }
  // The top rows are sky, with the far end of the track in the middle of them.
  EXPECT_EQ(Classify(At(2, 2)), Look::Sky);
  EXPECT_EQ(Classify(At(size.x - 3, 2)), Look::Sky);
}

}  // namespace
}  // namespace render_test
