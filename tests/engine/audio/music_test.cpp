// The tracker behind the game's music: a pattern's notes land where its steps say, held notes
// ring on, a note at the end of the loop carries into its start, and a pattern it cannot read
// is refused naming the track, bar and token. And the game's own loop: its length, its level,
// and the same samples on every machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/synth/music.h"
#include "game/core/game_music.h"

namespace {
using engine::synth::Instrument;
using engine::synth::MusicError;
using engine::synth::MusicPattern;
using engine::synth::RenderMusic;

constexpr int kRate = 24000;
// 120 bpm: a step is 0.125 s, 3000 samples; a bar 2 s.
constexpr size_t kStep = 3000;

float Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * double(s[i]);
  return float(std::sqrt(sum / double(to - from)));
}

TEST(Music, NotesSoundWhereTheirStepsAreAndHeldNotesRingOn) {
  const MusicPattern p{120.0f,
                       {{Instrument::Bass, 1.0f, {"A2 . . . . . . . A2 - - - - - - -"}, "0_"}}};
  const std::vector<float> s = RenderMusic(p, kRate, 0.5f);
  ASSERT_EQ(s.size(), size_t(4 * kRate)) << "two bars of 2 s";
  float peak = 0.0f;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  EXPECT_FLOAT_EQ(peak, 0.5f);
  EXPECT_EQ(s[0], 0.0f) << "the attack starts from silence";
  EXPECT_GT(Rms(s, 100, kStep), 0.05f) << "the first note";
  EXPECT_LT(Rms(s, 3 * kStep, 8 * kStep), 1e-4f) << "let go after one step: silent before the second";
  EXPECT_GT(Rms(s, 14 * kStep, 15 * kStep), 0.01f) << "the held note still sounds seven steps on";
  EXPECT_LT(Rms(s, 18 * kStep, 32 * kStep), 1e-4f) << "the silent bar";
}

TEST(Music, ANoteAtTheEndOfTheLoopCarriesIntoItsStart) {
  const MusicPattern p{120.0f, {{Instrument::Keys, 1.0f, {". . . . . . . . . . . . . . . C4+E4"}, "0"}}};
  const std::vector<float> s = RenderMusic(p, kRate, 0.5f);
  EXPECT_GT(Rms(s, 0, 1000), 0.01f) << "the release of the last step rings over the seam";
  EXPECT_LT(std::fabs(s.back() - s.front()), 0.05f) << "no jump at the seam";
}

TEST(Music, APatternItCannotReadIsRefusedNamingWhere) {
  struct Case {
    MusicPattern pattern;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{120.0f, {{Instrument::Bass, 1.0f, {"A2 . . ."}, "0"}}}, "track 1, bar 1: a bar has 16 steps"},
      {{120.0f, {{Instrument::Bass, 1.0f, {"H2 . . . . . . . . . . . . . . ."}, "0"}}}, "'H2' is not a note"},
      {{120.0f, {{Instrument::Bass, 1.0f, {"A9 . . . . . . . . . . . . . . ."}, "0"}}}, "'A9' is not a note"},
      {{120.0f, {{Instrument::Bass, 1.0f, {"A2+ . . . . . . . . . . . . . . ."}, "0"}}}, "'A2+' is not a note"},
      {{120.0f, {{Instrument::Kick, 1.0f, {"A2 . . . . . . . . . . . . . . ."}, "0"}}}, "a drum plays"},
      {{120.0f,
        {{Instrument::Bass, 1.0f, {". . . . . . . . . . . . . . . ."}, "0"},
         {Instrument::Hat, 1.0f, {"x . . . . . . . . . . . . . . ."}, "01"}}},
       "track 2, bar 2: no phrase '1'"},
      {{120.0f, {{Instrument::Bass, 1.0f, {}, ""}}}, "no bars"},
      {{0.0f, {{Instrument::Bass, 1.0f, {". . . . . . . . . . . . . . . ."}, "0"}}}, "tempo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // The check alone refuses it as the rendering does, with the same words.
    for (const bool render : {true, false}) {
      try {
        if (render)
          RenderMusic(c.pattern, kRate, 0.5f);
        else
          engine::synth::CheckMusic(c.pattern, kRate);
        ADD_FAILURE() << (render ? "rendered" : "passed the check");
      } catch (const MusicError& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
  }
}

TEST(GameMusic, ALoopOfHalfAMinuteAtItsLevelTheSameOnEveryMachine) {
  const engine::SoundClip* music = game::GameMusic();
  ASSERT_TRUE(music);
  EXPECT_EQ(game::GameMusic(), music) << "made once";
  EXPECT_EQ(game::GameMusicLate().TryGet(), music) << "the mixer's, made beside the game's thread, is the same";
  const double seconds = double(music->frames()) / double(music->sampleRate);
  EXPECT_GE(seconds, 30.0);
  EXPECT_LE(seconds, 60.0);
  float peak = 0.0f;
  for (float x : music->samples) peak = std::max(peak, std::fabs(x));
  EXPECT_FLOAT_EQ(peak, 0.5f);
  EXPECT_LT(std::fabs(music->samples.back() - music->samples.front()), 0.05f) << "no jump at the seam";
  // Every bar has something in it: no dead stretch in the loop.
  const size_t bar = size_t(double(music->sampleRate) * 4.0 * 60.0 / 112.0);
  for (size_t b = 0; b + 1 < music->frames() / bar; ++b)
    EXPECT_GT(Rms(music->samples, b * bar, (b + 1) * bar), 0.03f) << "bar " << b + 1;
  // FNV-1a over the samples' bits: the generator uses no libm and no fused multiply-add, so this
  // is the same number on every machine, compiler, optimisation level and in the browser.
  uint64_t h = 14695981039346656037ull;
  for (float x : music->samples) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  EXPECT_EQ(h, 0xa3446d104ccb152dull) << "digest 0x" << std::hex << h;
}

}  // namespace
