// The generator's own sine, exponential and friends: close to the C library's everywhere the
// sounds use them, exact where a value is exact, and the same bits on every machine (a digest of
// many results is pinned: a libm or a fused multiply-add that slipped back in would change it).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/synth/synth_math.h"

namespace {
namespace synth = engine::synth;
constexpr double kTwoPi = 6.283185307179586;

TEST(SynthMath, CloseToTheLibraryOverTheRangesSoundsUse) {
  for (int i = -4000; i <= 4000; ++i) {
    const float turns = float(i) * 0.00137f;
    SCOPED_TRACE(turns);
    ASSERT_NEAR(synth::Sin(turns), std::sin(kTwoPi * turns), 2e-7);
    ASSERT_NEAR(synth::Cos(turns), std::cos(kTwoPi * turns), 2e-7);
  }
  for (int i = 0; i < 1000; ++i) {
    const float turns = -0.2499f + float(i) * 0.0004998f;
    const double want = std::tan(kTwoPi * turns);
    ASSERT_NEAR(synth::Tan(turns), want, 3e-7 * std::max(1.0, std::fabs(want))) << turns;
  }
  for (int i = -3000; i <= 800; ++i) {
    const float x = float(i) * 0.1f;
    const double want = std::exp(double(x));
    ASSERT_NEAR(synth::Exp(x), want, 2e-7 * want + 1e-38) << x;
  }
  for (int i = 1; i <= 5000; ++i) {
    const float x = float(i) * 0.0173f;
    ASSERT_NEAR(synth::Log(x), std::log(double(x)), 2e-7 * std::max(1.0, std::fabs(std::log(double(x))))) << x;
    ASSERT_NEAR(synth::Pow(x, 0.8f), std::pow(double(x), 0.8), 3e-7 * std::pow(double(x), 0.8)) << x;
    ASSERT_NEAR(synth::Pow(2.0f, x / 1000.0f), std::pow(2.0, double(x) / 1000.0), 3e-7) << x;
  }
  for (int i = -2000; i <= 2000; ++i) {
    const float x = float(i) * 0.013f;
    ASSERT_NEAR(synth::Tanh(x), std::tanh(double(x)), 2e-7) << x;
  }
}

TEST(SynthMath, ExactWhereTheValueIsExact) {
  EXPECT_EQ(synth::Sin(0.0f), 0.0f);
  EXPECT_EQ(synth::Sin(0.25f), 1.0f);
  EXPECT_EQ(synth::Sin(0.5f), 0.0f);
  EXPECT_EQ(synth::Sin(-0.25f), -1.0f);
  EXPECT_EQ(synth::Sin(3.0f), 0.0f);
  EXPECT_EQ(synth::Cos(0.0f), 1.0f);
  EXPECT_EQ(synth::Exp(0.0f), 1.0f);
  EXPECT_EQ(synth::Exp(-1000.0f), 0.0f);
  EXPECT_TRUE(std::isfinite(synth::Exp(1000.0f)));
  EXPECT_EQ(synth::Log(1.0f), 0.0f);
  EXPECT_EQ(synth::Pow(0.0f, 0.6f), 0.0f);
  EXPECT_EQ(synth::Pow(0.0f, 0.0f), 1.0f);
  EXPECT_EQ(synth::Pow(-2.0f, 0.5f), 0.0f);
  EXPECT_EQ(synth::Tanh(0.0f), 0.0f);
  EXPECT_EQ(synth::Tanh(50.0f), 1.0f);
  EXPECT_EQ(synth::Tanh(-50.0f), -1.0f);
  EXPECT_EQ(synth::Tanh(-0.3f), -synth::Tanh(0.3f));
}

// FNV-1a over the bits of results across every range: the same number on every machine, compiler
// and optimisation level. If this fails on a new platform, the sounds made there differ too.
TEST(SynthMath, SameBitsOnEveryMachine) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xffu;
      h *= 1099511628211ull;
    }
  };
  for (int i = -5000; i <= 5000; ++i) {
    const float x = float(i) * 0.00731f;
    mix(synth::Sin(x));
    mix(synth::Cos(x));
    mix(synth::Tan(x * 0.03f));
    mix(synth::Exp(x * 3.0f));
    mix(synth::Log(std::fabs(x) + 0.001f));
    mix(synth::Pow(std::fabs(x) + 0.01f, 1.8f));
    mix(synth::Tanh(x));
  }
  EXPECT_EQ(h, 0x3cf3e764dfdc42fcull) << "digest 0x" << std::hex << h;
}

}  // namespace
