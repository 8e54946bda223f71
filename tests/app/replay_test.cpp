// Recording a session with the game binary and playing it back: the same trace line for line,
// headless and from a window on the real clock; bad replays refused, cut ones played to the cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/replay_file.h"
#include "engine/io/package.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  return engine::ReadFileBytes(p.string()).value_or(std::vector<uint8_t>{});
}

void WriteBytes(const fs::path& p, std::span<const uint8_t> bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The lines of a trace up to and including frame `last`.
std::string TraceUpTo(const fs::path& trace, uint64_t last) {
  std::istringstream in(ReadText(trace));
  std::string out, line;
  while (std::getline(in, line))
    if (nlohmann::json::parse(line)["frame"].get<uint64_t>() <= last) out += line + "\n";
  return out;
}

class Replays : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TempDir();
    package = dir / "kestrum.pkg";
    const CommandResult r = PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", package);
    ASSERT_EQ(r.status, 0) << r.output;
    data = dir / "data";
    fs::create_directories(data);
    // A player two levels in: the replay must start from these, not from defaults.
    std::ofstream(data / "prefs.json") << R"({"CurLevel": 3})";
  }
  CommandResult Game(const std::string& args, const std::string& prefix = "") {
    return RunCommand(prefix + KESTRUM_BIN + " --package " + package.string() + " " + args);
  }
  // A headless autoplayed session of `args`, recorded into r.krpl with its own trace t1.jsonl.
  void Record(const std::string& args) {
    const CommandResult r = Game("--headless --autoplay --data-dir " + data.string() + " --record " +
                                 (dir / "r.krpl").string() + " --trace " + (dir / "t1.jsonl").string() +
                                 " --report " + (dir / "rep1.json").string() + " " + args);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  CommandResult Replay(const fs::path& file, const std::string& args = "") {
    return Game("--headless --replay " + file.string() + " --trace " + (dir / "t2.jsonl").string() +
                " --report " + (dir / "rep2.json").string() + " " + args);
  }
  fs::path dir, package, data;
};

TEST_F(Replays, AHeadlessSessionPlaysBackToTheSameTraceByteForByte) {
  Record("--levels 1");
  const nlohmann::json recorded = ReadJson(dir / "rep1.json");
  ASSERT_EQ(recorded["final_level"], 4);
  const CommandResult r = Replay(dir / "r.krpl");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = ReadText(dir / "t1.jsonl");
  EXPECT_NE(trace.find(R"("ev":"score")"), std::string::npos);
  EXPECT_EQ(ReadText(dir / "t2.jsonl"), trace);
  const nlohmann::json played = ReadJson(dir / "rep2.json");
  EXPECT_EQ(played["frames"], recorded["frames"]);
  EXPECT_EQ(played["levels_completed"], 1);
  EXPECT_EQ(played["final_level"], 4);  // started from the recorded level 3
  EXPECT_EQ(played["exit_reason"], "frames");
  // Played in a temporary folder: the player's own progress is as the recorded run left it.
  EXPECT_EQ(ReadJson(data / "prefs.json")["CurLevel"], 4);

  // A folder of one's own starts with the replay's preferences and keeps what the replay stored.
  const fs::path mine = dir / "mine";
  ASSERT_EQ(Replay(dir / "r.krpl", "--data-dir " + mine.string()).status, 0);
  EXPECT_EQ(ReadJson(mine / "prefs.json")["CurLevel"], 4);
  // A folder holding other progress is never overwritten.
  const CommandResult refused = Replay(dir / "r.krpl", "--data-dir " + data.string());
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("already holds preferences that differ"), std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadJson(data / "prefs.json")["CurLevel"], 4);
}

TEST_F(Replays, AWindowOnTheRealClockPlaysBackHeadlessToTheSameTrace) {
  if (RunCommand("command -v xvfb-run").status != 0)
    GTEST_SKIP() << "xvfb-run is not installed (make deps installs it)";
  // A machine without a sound device says so in the trace; a replay is of the game, not the machine.
  const std::string window =
      "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 800x800x24' ";
  const CommandResult rec =
      Game("--autoplay --frames 200 --width 360 --height 640 --data-dir " + data.string() + " --record " +
               (dir / "w.krpl").string() + " --trace " + (dir / "t1.jsonl").string(),
           window);
  ASSERT_EQ(rec.status, 0) << rec.output;
  const auto read = app::ReadReplay(ReadBytes(dir / "w.krpl"));
  ASSERT_TRUE(read.replay) << read.error;
  EXPECT_EQ(read.replay->header.fps, 0.0);  // the real clock
  EXPECT_FALSE(read.replay->header.headless);

  const CommandResult r = Replay(dir / "w.krpl");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string trace = ReadText(dir / "t1.jsonl");
  EXPECT_NE(trace.find(R"("ev":"place")"), std::string::npos);
  EXPECT_EQ(ReadText(dir / "t2.jsonl"), trace);
  EXPECT_EQ(ReadJson(dir / "rep2.json")["frames"], 200);
}

TEST_F(Replays, ACutInTheMiddleOfAFramePlaysToTheLastWholeOneAndSaysSo) {
  Record("--frames 300");
  std::vector<uint8_t> bytes = ReadBytes(dir / "r.krpl");
  size_t cut = bytes.size() * 2 / 3;
  for (;; ++cut) {  // a cut inside a record, not between two
    const auto r = app::ReadReplay(std::span(bytes).first(cut));
    ASSERT_TRUE(r.replay) << r.error;
    if (r.replay->partialBytes > 0) break;
  }
  const size_t whole = app::ReadReplay(std::span(bytes).first(cut)).replay->frames.size();
  bytes.resize(cut);
  WriteBytes(dir / "cut.krpl", bytes);

  const CommandResult r = Replay(dir / "cut.krpl");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("cut short after frame " + std::to_string(whole)), std::string::npos) << r.output;
  const nlohmann::json report = ReadJson(dir / "rep2.json");
  EXPECT_EQ(report["frames"], whole);
  EXPECT_EQ(ReadText(dir / "t2.jsonl"), TraceUpTo(dir / "t1.jsonl", whole));
}

TEST_F(Replays, DamagedNewerAndForeignReplaysAreRefusedNamingWhatDiffers) {
  Record("--frames 60");
  const std::vector<uint8_t> good = ReadBytes(dir / "r.krpl");
  const auto parsed = app::ReadReplay(good);
  ASSERT_TRUE(parsed.replay) << parsed.error;
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({"text", {'h', 'i', '\n'}, "is not a replay file"});
  cases.push_back({"empty", {}, "cut short inside its header"});
  auto newer = good;
  newer[4] = 3;
  cases.push_back({"newer", newer, "made by a newer Kestrum: replay format version 3"});
  // A session recorded before the motion moved into the physics steps would play another game.
  auto older = good;
  older[4] = 1;
  cases.push_back({"older", older, "made by an older Kestrum: replay format version 1"});
  auto damaged = good;
  damaged[good.size() - 40] ^= 0x10;
  cases.push_back({"damaged", damaged, "is damaged: frame"});
  app::ReplayHeader other = parsed.replay->header;
  other.packageHash.fill(0xab);
  std::vector<uint8_t> foreign = app::EncodeReplayHeader(other);
  app::AppendReplayFrame(foreign, 1.0 / 60, nullptr, {});
  cases.push_back(
      {"foreign", foreign,
       "was recorded with another package: its contents hash to " + app::PackageHashHex(other.packageHash)});
  for (const Case& c : cases) {
    const fs::path file = dir / (c.name + ".krpl");
    WriteBytes(file, c.bytes);
    const CommandResult r = Replay(file);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(file.string()), std::string::npos) << c.name << ": " << r.output;
  }
  const CommandResult missing = Replay(dir / "none.krpl");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("no replay file at"), std::string::npos) << missing.output;
  const CommandResult clash = Replay(dir / "r.krpl", "--fps 30");
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.output.find("--fps cannot be given with --replay"), std::string::npos) << clash.output;
}

}  // namespace
