// The same game at every frame rate, through the game binary: two autoplayed levels, and a level
// played with the finger held down from a replay made at each rate, score the hits, meet the
// obstacles and reach the finish as they do at 60 fps.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/replay_file.h"
#include "engine/io/package.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// What a run played: scoring hits, obstacle contacts, and each level's length in game seconds
// from its "GameStart" to its "EndGame".
struct Played {
  int hits = 0;
  int obstacleHits = 0;
  std::vector<double> levelSeconds;
};

double FrameSeconds(int fps) {
  return std::min(1.0 / fps, 0.25);  // the cap on a frame's game time
}

Played ReadPlayed(const fs::path& trace, int fps) {
  Played p;
  int64_t started = -1;
  for (const nlohmann::json& e : ReadJsonLines(trace)) {
    const std::string ev = e["ev"];
    if (ev == "score") ++p.hits;
    if (ev == "log" && e["msg"] == "切到木板啦") ++p.obstacleHits;
    if (ev != "publish") continue;
    if (e["name"] == "GameStart") started = e["frame"];
    if (e["name"] == "EndGame" && started >= 0)
      p.levelSeconds.push_back(double(e["frame"].get<int64_t>() - started) * FrameSeconds(fps));
  }
  return p;
}

class FrameRates : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    dir = TempDir();
    package = dir / "kestrum.pkg";
    const CommandResult r = PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", package);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  CommandResult Game(const std::string& args) {
    return RunCommand(std::string(KESTRUM_BIN) + " --package " + package.string() + " " + args);
  }
  // Two levels from a first run, played by the autoplay at `fps`; `name` is the run's folder.
  Played Autoplay(int fps, const std::string& name = "") {
    const fs::path run = dir / (name.empty() ? "auto" + std::to_string(fps) : name);
    const CommandResult r = Game("--headless --autoplay --levels 2 --fps " + std::to_string(fps) + " --data-dir " +
                                 (run / "data").string() + " --trace " + (run / "t.jsonl").string());
    EXPECT_EQ(r.status, 0) << fps << " fps: " << r.output;
    return ReadPlayed(run / "t.jsonl", fps);
  }
  // A player at level 5 (four boards) who touches the main page and keeps the finger down for
  // the whole level: a replay made at `fps`, from a recorded run's header.
  Played Held(int fps) {
    const fs::path run = dir / ("held" + std::to_string(fps));
    fs::create_directories(run / "data");
    std::ofstream(run / "data" / "prefs.json") << R"({"CurLevel": 5})";
    const fs::path header = run / "header.krpl";
    const CommandResult rec = Game("--headless --frames 1 --fps " + std::to_string(fps) + " --data-dir " +
                                   (run / "data").string() + " --record " + header.string());
    EXPECT_EQ(rec.status, 0) << rec.output;
    const auto read = app::ReadReplay(engine::ReadFileBytes(header.string()).value_or(std::vector<uint8_t>{}));
    EXPECT_TRUE(read.replay) << read.error;
    if (!read.replay) return {};
    const app::ReplayHeader& h = read.replay->header;
    EXPECT_EQ(h.fps, fps);

    std::vector<uint8_t> bytes = app::EncodeReplayHeader(h);
    constexpr int kTouchAt = 30;  // the main page shows within the first few frames at any rate
    const int frames = kTouchAt + static_cast<int>(std::ceil(25.0 / FrameSeconds(fps)));  // the level lasts 21 s
    const engine::InputEvent touch{engine::InputEvent::Kind::PointerDown, engine::Key::None, h.screen * 0.5f};
    for (int f = 1; f <= frames; ++f)
      app::AppendReplayFrame(bytes, 1.0 / fps, nullptr, f == kTouchAt ? std::span(&touch, 1)
                                                                        : std::span<const engine::InputEvent>());
    app::AppendReplayEnd(bytes, "frames");
    const fs::path replay = run / "held.krpl";
    std::ofstream(replay, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const CommandResult r =
        Game("--headless --replay " + replay.string() + " --trace " + (run / "t.jsonl").string());
    EXPECT_EQ(r.status, 0) << fps << " fps: " << r.output;
    return ReadPlayed(run / "t.jsonl", fps);
  }
  fs::path dir, package;
};

void ExpectNear60(const Played& at, const Played& ref, int fps, const char* what) {
  EXPECT_GT(ref.hits, 0) << what;
  EXPECT_LE(std::abs(at.hits - ref.hits), 0.02 * ref.hits)
      << what << ": " << at.hits << " hits at " << fps << " fps, " << ref.hits << " at 60";
  EXPECT_EQ(at.obstacleHits, ref.obstacleHits) << what << " at " << fps << " fps: obstacle contacts";
  ASSERT_EQ(at.levelSeconds.size(), ref.levelSeconds.size()) << what << " at " << fps << " fps: levels finished";
  for (size_t i = 0; i < ref.levelSeconds.size(); ++i)
    EXPECT_NEAR(at.levelSeconds[i], ref.levelSeconds[i], 0.02 * ref.levelSeconds[i])
        << what << " at " << fps << " fps: level " << i + 1 << " reached the finish after " << at.levelSeconds[i]
        << " s, at 60 fps after " << ref.levelSeconds[i] << " s";
}

TEST_P(FrameRates, HitsObstaclesAndTheFinishComeAsAt60FpsAndTheTraceRepeats) {
  const int fps = GetParam();
  const Played autoRef = Autoplay(60);
  ASSERT_EQ(autoRef.levelSeconds.size(), 2u);
  ExpectNear60(Autoplay(fps), autoRef, fps, "two autoplayed levels");
  // Under the fixed clock a run repeats byte for byte.
  Autoplay(fps, "again");
  const std::string trace = ReadText(dir / ("auto" + std::to_string(fps)) / "t.jsonl");
  EXPECT_FALSE(trace.empty());
  EXPECT_TRUE(trace == ReadText(dir / "again" / "t.jsonl")) << fps << " fps: the trace differs run to run";

  const Played heldRef = Held(60);
  ASSERT_EQ(heldRef.levelSeconds.size(), 1u);
  EXPECT_GT(heldRef.obstacleHits, 0) << "the held knife meets the boards";
  ExpectNear60(Held(fps), heldRef, fps, "a held level");
}

// 4 fps: frames of exactly the 0.25 s cap.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRates, ::testing::Values(4, 8, 15, 30, 120, 240),
                         [](const ::testing::TestParamInfo<int>& rate) {
                           return std::to_string(rate.param) + "fps";
                         });

}  // namespace
