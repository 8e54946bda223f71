// The generated sounds: the committed files are what the generator makes today, byte for byte,
// every run gives the same bytes, each fruit's squish is its own, and the set stays small.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "engine/audio/wav.h"
#include "engine/io/package.h"
#include "tools/soundgen/catalogue.h"

namespace {
namespace fs = std::filesystem;

TEST(SoundGen, CommittedSoundsAreWhatTheGeneratorMakes) {
  const fs::path dir = fs::path(KESTRUM_SOURCE_DIR) / "assets/resources/sounds";
  size_t total = 0;
  for (const soundgen::SoundSpec& spec : soundgen::Catalogue()) {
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
  for (const soundgen::SoundSpec& spec : soundgen::Catalogue()) {
    if (spec.kind != soundgen::Kind::Squish) continue;
    squishes.insert(soundgen::RenderWav(spec));
    ++count;
  }
  EXPECT_EQ(count, 5);
  EXPECT_EQ(squishes.size(), 5u);
}

}  // namespace
