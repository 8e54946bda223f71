// The sound of a played level, headless: the recorded mix against the trace of the same run.
// Autoplay touches the main page and holds the chop while fruit passes, so the knife's strokes,
// the hits on every kind of fruit and the finish are all in one short run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/wav.h"
#include "engine/io/package.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing_support;

// Long enough for the first level to end, whatever its length in the table.
int Frames() {
  static const int frames = LevelFrameBudget(fs::path(KESTRUM_SOURCE_DIR) / "assets", 1);
  return frames;
}
constexpr double kSamplesPerFrame = 48000.0 / 60.0;

class GameSound : public testing::Test {
 protected:
  void SetUp() override {
    dir = TempDir();
    package = dir / "kestrum.pkg";
    const CommandResult pack = PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", package);
    ASSERT_EQ(pack.status, 0) << pack.output;
  }
  struct Run {
    std::vector<uint8_t> wavBytes;
    engine::SoundClip mix;
    std::vector<json> trace;
    json report;
  };
  // One autoplayed run; `prefs` (JSON) becomes its stored preferences first.
  Run Play(const std::string& name, const std::string& prefs = "") {
    const fs::path data = dir / name, wav = dir / (name + ".wav"), trace = dir / (name + ".jsonl"),
                   report = dir / (name + ".json");
    fs::create_directories(data);
    if (!prefs.empty()) std::ofstream(data / "prefs.json") << prefs;
    const CommandResult r = RunCommand(std::string(KESTRUM_BIN) + " --headless --autoplay --package " +
                                       package.string() + " --data-dir " + data.string() + " --frames " +
                                       std::to_string(Frames()) + " --audio-out " + wav.string() + " --trace " +
                                       trace.string() + " --report " + report.string());
    EXPECT_EQ(r.status, 0) << r.output;
    Run run;
    run.report = ReadJson(report);
    EXPECT_GE(run.report.value("levels_completed", 0), 1)
        << "level 1 did not finish within " << Frames() << " frames: " << run.report.dump();
    run.wavBytes = engine::ReadFileBytes(wav.string()).value_or(std::vector<uint8_t>{});
    std::string error;
    auto clip = engine::ReadWav(run.wavBytes, &error);
    EXPECT_TRUE(clip) << error;
    if (clip) run.mix = std::move(*clip);
    run.trace = ReadJsonLines(trace);
    return run;
  }
  // Loudest left-channel sample in [from, to) sample frames.
  static float Peak(const engine::SoundClip& mix, size_t from, size_t to) {
    float peak = 0.0f;
    for (size_t i = from; i < to && i < mix.frames(); ++i) peak = std::max(peak, std::fabs(mix.samples[2 * i]));
    return peak;
  }
  static std::vector<json> Sounds(const std::vector<json>& trace) {
    std::vector<json> out;
    for (const json& e : trace)
      if (e["ev"] == "sound") out.push_back(e);
    return out;
  }
  fs::path dir, package;
};

TEST_F(GameSound, TheMixFollowsTheStrokesAndTheHits) {
  const Run run = Play("on", R"({"Music": 0})");  // the effects alone
  ASSERT_EQ(run.mix.channels, 2);
  EXPECT_EQ(run.mix.frames(), size_t(std::llround(Frames() * kSamplesPerFrame)));
  const std::vector<json> sounds = Sounds(run.trace);
  ASSERT_FALSE(sounds.empty());

  // The first sound of the run is the knife's first stroke: silence until the frame it starts
  // in, and the swish sounding within that frame.
  ASSERT_EQ(sounds[0]["name"], "swish");
  const uint64_t stroke = sounds[0]["frame"];
  const auto frameStart = size_t(std::llround((stroke - 1) * kSamplesPerFrame));
  EXPECT_EQ(Peak(run.mix, 0, frameStart), 0.0f) << "nothing before the stroke";
  EXPECT_GT(Peak(run.mix, frameStart, frameStart + size_t(kSamplesPerFrame)), 0.01f)
      << "the swish starts within the frame of the stroke " << stroke;
  // Strokes while held: ten a second, so about one every six frames.
  int swishes = 0;
  std::map<std::string, int> squishes;
  for (const json& s : sounds) {
    const std::string name = s["name"];
    if (name == "swish") ++swishes;
    if (name.rfind("squish_", 0) == 0) ++squishes[name];
  }
  EXPECT_GT(swishes, 20);

  // A squish for every scoring hit, by the fruit's kind, and more than one kind in the level.
  int squishTotal = 0;
  for (const auto& [name, n] : squishes) squishTotal += n;
  EXPECT_EQ(squishTotal, run.report["score_events"].get<int>());
  EXPECT_GE(squishes.size(), 3u);
  EXPECT_EQ(run.report["sounds_played"], sounds.size());
  EXPECT_EQ(run.report["errors"], 0);

  // The level's end: the gate's chime and then the jingle, and the long buzz.
  std::vector<std::string> names;
  for (const json& s : sounds) names.push_back(s["name"]);
  EXPECT_NE(std::find(names.begin(), names.end(), "gate"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "jingle"), names.end());
  bool longBuzz = false;
  for (const json& e : run.trace) longBuzz |= e["ev"] == "haptic" && e["ms"] == 120;
  EXPECT_TRUE(longBuzz);

  // The same run again gives the same bytes.
  EXPECT_TRUE(Play("again", R"({"Music": 0})").wavBytes == run.wavBytes);
}

// RMS of the left channel of a - b over [from, to) sample frames: what one run has that the other lacks.
float RmsOfDifference(const engine::SoundClip& a, const engine::SoundClip& b, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double d = double(a.samples[2 * i]) - double(b.samples[2 * i]);
    sum += d * d;
  }
  return float(std::sqrt(sum / double(to - from)));
}

TEST_F(GameSound, TheMusicPlaysUnderTheEffectsAndDucksUnderTheJingle) {
  const Run with = Play("music");
  const Run without = Play("no_music", R"({"Music": 0})");
  ASSERT_EQ(with.mix.frames(), without.mix.frames());
  EXPECT_EQ(Sounds(with.trace).size(), Sounds(without.trace).size()) << "the music is not a sound effect";
  const auto at = [](uint64_t frame) { return size_t(std::llround((double(frame) - 1.0) * kSamplesPerFrame)); };
  uint64_t stroke = 0, jingle = 0;
  for (const json& s : Sounds(with.trace)) {
    if (!stroke && s["name"] == "swish") stroke = s["frame"];
    if (!jingle && s["name"] == "jingle") jingle = s["frame"];
  }
  ASSERT_GT(stroke, 20u);
  ASSERT_GT(jingle, stroke + 400);
  ASSERT_LT(jingle + 60, uint64_t(Frames())) << "the run is expected to hear the jingle out";
  // On the main page, before the knife moves, the music is all there is; without it, silence.
  EXPECT_EQ(Peak(without.mix, 0, at(stroke)), 0.0f);
  const float music = Peak(with.mix, at(12), at(stroke));
  EXPECT_GT(music, 0.03f) << "the music plays from the main page on";
  // Quiet under the effects: the loudest the music ever adds is well below the effects' peak.
  float added = 0.0f;
  for (size_t i = 0; i < with.mix.frames(); ++i)
    added = std::max(added, std::fabs(with.mix.samples[2 * i] - without.mix.samples[2 * i]));
  EXPECT_LT(added, 0.25f);
  EXPECT_GT(Peak(without.mix, 0, without.mix.frames()), 2.0f * added);
  // Ducked while the jingle rings: the music's share then against the seconds before the gate.
  const float before = RmsOfDifference(with.mix, without.mix, at(jingle - 300), at(jingle - 60));
  const float under = RmsOfDifference(with.mix, without.mix, at(jingle + 6), at(jingle + 60));
  EXPECT_GT(before, 0.01f);
  EXPECT_LT(under, 0.5f * before) << "the music is not ducked under the jingle";
  // And the same bytes again.
  EXPECT_TRUE(Play("music_again").wavBytes == with.wavBytes);
}

TEST_F(GameSound, WithSoundOffTheMixIsSilentButTheSoundsAreCounted) {
  const Run on = Play("on");
  const Run off = Play("off", R"({"Sound": 0})");
  ASSERT_EQ(off.mix.frames(), on.mix.frames());
  EXPECT_EQ(Peak(off.mix, 0, off.mix.frames()), 0.0f);
  EXPECT_GT(Peak(on.mix, 0, on.mix.frames()), 0.1f);
  EXPECT_EQ(off.report["sounds_played"], on.report["sounds_played"]);
  EXPECT_EQ(Sounds(off.trace).size(), Sounds(on.trace).size());
}

// The mix of a level: the juice once per fruit and a squish for every piece, nothing at full
// scale, the end of the level clearly over the chopping; a light tick in the hand for the hits,
// never more than one per 100 ms.
TEST_F(GameSound, OneSplashPerFruitUnderTheCeilingAndTheEndOverTheChopping) {
  const Run run = Play("on");
  int splashes = 0, squishes = 0;
  uint64_t gate = 0, jingle = 0;
  for (const json& e : Sounds(run.trace)) {
    const std::string name = e["name"];
    if (name == "gate" && !gate) gate = e["frame"];
    if (name == "jingle" && !jingle) jingle = e["frame"];
    if (gate) continue;  // the first level only: the run goes on into the second
    splashes += name == "splash";
    squishes += name.rfind("squish_", 0) == 0;
  }
  // Autoplay cuts every piece of every fruit of the level.
  int fruit = 0, hits = 0;
  for (const json& e : run.trace) {
    if (e["frame"].get<uint64_t>() >= gate) break;
    fruit += e["ev"] == "place" && e["kind"] == "fruit";
    hits += e["ev"] == "score";
  }
  EXPECT_GT(squishes, fruit);
  EXPECT_EQ(squishes, hits) << "a squish per piece";
  EXPECT_EQ(splashes, fruit) << "a splash per fruit";

  float peak = Peak(run.mix, 0, run.mix.frames());
  for (size_t i = 0; i < run.mix.frames(); ++i) peak = std::max(peak, std::fabs(run.mix.samples[2 * i + 1]));
  EXPECT_LE(20.0 * std::log10(peak), -1.0) << "peak " << peak;

  ASSERT_GT(gate, 300u);
  ASSERT_GT(jingle, gate);
  auto rms = [&](uint64_t firstFrame, uint64_t lastFrame) {
    const auto from = size_t((firstFrame - 1) * kSamplesPerFrame), to = size_t(lastFrame * kSamplesPerFrame);
    double sum = 0;
    for (size_t i = from; i < to && i < run.mix.frames(); ++i) sum += double(run.mix.samples[2 * i]) * run.mix.samples[2 * i];
    return 10.0 * std::log10(sum / double(to - from) + 1e-12);
  };
  const double chopping = rms(gate - 300, gate - 1);
  EXPECT_GT(rms(gate, gate + 15), chopping + 6.0) << "the gate over the chopping";
  EXPECT_GT(rms(jingle, jingle + 40), chopping + 6.0) << "the jingle over the chopping";

  std::vector<uint64_t> ticks;
  for (const json& e : run.trace)
    if (e["ev"] == "haptic" && e["ms"] == 10) ticks.push_back(e["frame"]);
  EXPECT_GT(ticks.size(), 20u);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 6u) << "at most one per 100 ms";
}

}  // namespace
