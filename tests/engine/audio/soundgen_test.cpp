// The generated sounds: the committed files are what the generator makes today, byte for byte,
// every run gives the same bytes, each fruit's squish is its own, and the set stays small.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <unistd.h>

#include "engine/audio/wav.h"
#include "engine/io/package.h"
#include "tools/soundgen/catalogue.h"

namespace {
namespace fs = std::filesystem;

std::vector<soundgen::SoundSpec> GameCatalogue() {
  return soundgen::Catalogue(fs::path(KESTRUM_SOURCE_DIR) / "assets/resources/ConfigAsset/FruitValue.json");
}

TEST(SoundGen, CommittedSoundsAreWhatTheGeneratorMakes) {
  const fs::path dir = fs::path(KESTRUM_SOURCE_DIR) / "assets/resources/sounds";
  size_t total = 0;
  for (const soundgen::SoundSpec& spec : GameCatalogue()) {
    SCOPED_TRACE(spec.name);
    const auto made = soundgen::RenderWav(spec);
    EXPECT_EQ(soundgen::RenderWav(spec), made) << "two runs differ";
    const auto committed = engine::ReadFileBytes((dir / (std::string(spec.name) + ".wav")).string());
    ASSERT_TRUE(committed) << "run build/dev/tools/soundgen/kestrum-soundgen";
    EXPECT_TRUE(*committed == made) << "stale: run build/dev/tools/soundgen/kestrum-soundgen";
    std::string error;
    const auto clip = engine::ReadWav(made, &error);
    ASSERT_TRUE(clip) << error;
    float peak = 0.0f;
    for (float s : clip->samples) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, spec.peak, 0.002f) << "normalised to its loudness";
    EXPECT_EQ(clip->samples.front(), 0.0f) << "starts without a click";
    EXPECT_EQ(clip->samples.back(), 0.0f) << "ends without a click";
    total += made.size();
  }
  EXPECT_LT(total, 400u * 1024u) << "the package ships to browsers";
}

TEST(SoundGen, EachFruitSquishesInItsOwnWay) {
  std::set<std::vector<uint8_t>> squishes;
  int count = 0;
  for (const soundgen::SoundSpec& spec : GameCatalogue()) {
    if (spec.kind != soundgen::Kind::Squish) continue;
    squishes.insert(soundgen::RenderWav(spec));
    ++count;
  }
  EXPECT_EQ(count, 5);
  EXPECT_EQ(squishes.size(), 5u);
}

// A kind added to the fruit table gets a squish of its own, at the table's pitch, without a line
// of the generator changed; a table the generator cannot use is refused naming the row.
TEST(SoundGen, TheFruitTableNamesTheSquishes) {
  const fs::path dir = fs::temp_directory_path() / ("kestrum-soundgen-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path table = dir / "FruitValue.json";
  std::ofstream(table) << R"({"param": [
    {"FruitName": "Kiwi", "Model": "kiwi", "FruitID": 1, "SkinColor": [0.5, 0.4, 0.2, 1],
     "FleshColor": [0.5, 0.8, 0.2, 1], "JuiceColor": [0.5, 0.8, 0.2, 1], "SquishPitch": 410}]})";
  const auto specs = soundgen::Catalogue(table);
  const auto kiwi = std::find_if(specs.begin(), specs.end(), [](const auto& s) { return s.name == "squish_kiwi"; });
  ASSERT_NE(kiwi, specs.end());
  EXPECT_EQ(kiwi->kind, soundgen::Kind::Squish);
  EXPECT_EQ(kiwi->pitchHz, 410.0f);
  EXPECT_FALSE(soundgen::RenderWav(*kiwi).empty());

  std::ofstream(table) << R"({"param": [{"FruitName": "Kiwi", "Model": "../kiwi", "FruitID": 1}]})";
  try {
    soundgen::Catalogue(table);
    ADD_FAILURE() << "a model that leaves the folder was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("row 0"), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}

}  // namespace
