// The mixer and the headless writer: voices with volume and pitch, stealing when all 32 are busy,
// silence at gain 0, no allocation while playing, and the writer's exact length.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/log/alloc_counter.h"
#include "engine/audio/audio_recorder.h"
#include "engine/audio/mixer.h"
#include "engine/audio/wav.h"
#include "engine/io/package.h"
#include "tests/support/test_support.h"
#include "tests/engine/audio/ramp_clip.h"

namespace {
using engine::Mixer;
using engine::SoundClip;
using testing_support::Ramp;

// The value is the same in every sample and never zero in these tests, so the output shows a
// voice's level directly and the first zero marks its end.
SoundClip Constant(size_t frames, float value = 1.0f, int rate = 48000) {
  SoundClip c;
  c.sampleRate = rate;
  c.samples.assign(frames, value);
  return c;
}

// Frames until the output falls silent (left channel), mixing block by block.
size_t SoundingFrames(Mixer& m, size_t limit) {
  // Output is interleaved stereo, two floats a frame. The count stops at the first exact zero on
  // the left, so it only fits clips without zero samples; `limit` comes back when the sound never
  // stopped.
  std::vector<float> out(2 * 256);
  for (size_t done = 0; done < limit; done += 256) {
    m.Mix(out.data(), 256);
    for (size_t i = 0; i < 256; ++i)
      if (out[2 * i] == 0.0f) return done + i;
  }
  return limit;
}

TEST(Mixer, PitchAndSampleRateSetHowLongAVoiceLasts) {
  struct Case {
    int rate;
    float pitch;
    size_t frames;  // output frames at 48 kHz
  };
  // Expected length is clip frames * 48000 / rate / pitch. The 4800 frames at 24000 Hz and pitch 2
  // give 4800 * 2 / 2 = 4800.
  for (const Case& c : std::vector<Case>{{48000, 1.0f, 4800}, {48000, 2.0f, 2400}, {48000, 0.5f, 9600},
                                         {24000, 1.0f, 9600}, {24000, 2.0f, 4800}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz at pitch " << c.pitch);
    const SoundClip clip = Constant(4800, 1.0f, c.rate);
    Mixer m;
    ASSERT_TRUE(m.Play(&clip, 1.0f, c.pitch));
    const size_t n = SoundingFrames(m, 20000);
    EXPECT_NEAR(double(n), double(c.frames), 2.0);
  }
}

TEST(Mixer, VolumePanAndGainScaleTheVoice) {
  const SoundClip clip = Constant(1000, 0.5f);
  Mixer m;
  m.Play(&clip, 0.8f, 1.0f, -1.0f);  // hard left
  float out[4];
  m.Mix(out, 2);
  // Hard left sends the whole 0.5 * 0.8 = 0.4 to one side.
  EXPECT_NEAR(out[0], 0.4f, 1e-5f);
  EXPECT_NEAR(out[1], 0.0f, 1e-5f);
  m.SetMasterGain(0.0f);
  m.Mix(out, 2);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(m.ActiveVoices(), 1) << "a muted voice still runs its course";
}

TEST(Mixer, WhenAllVoicesAreBusyTheQuietestGivesWay) {
  // All voices together come to (1.0 + 0.1 + 30 * 0.5) * 0.01 * sqrt(0.5), about 0.11 on each
  // side. Near the limiter the difference taken below would no longer measure a single voice.
  const SoundClip clip = Constant(100000, 0.01f);  // small, so the sum stays below the limiter
  Mixer m;
  // Voice 0 is the oldest and loud; voice 1 the quietest.
  m.Play(&clip, 1.0f, 1.0f);
  m.Play(&clip, 0.1f, 1.0f);
  for (int i = 2; i < Mixer::kMaxVoices; ++i) m.Play(&clip, 0.5f, 1.0f);
  float out[2];
  // Play only queues a command; the voices start when Mix reads the queue, so the count is right
  // only after it.
  m.Mix(out, 1);
  ASSERT_EQ(m.ActiveVoices(), 32);
  // Comparing the output before and after isolates the exchange. Losing the 0.1 voice for the 0.3
  // one adds about 0.0014; losing the 1.0 voice would take away about 0.005.
  const float before = out[0];
  m.Play(&clip, 0.3f, 1.0f);
  m.Mix(out, 1);
  EXPECT_EQ(m.ActiveVoices(), 32);
  // The quiet voice (0.1) went, not the oldest (1.0).
  EXPECT_NEAR(out[0] - before, (0.3f - 0.1f) * 0.01f * std::sqrt(0.5f), 1e-5f);

  // Forty is more than the 32 voices but fewer than the 64 commands the queue holds, so all of
  // them reach the voice stealing in one Mix.
  for (int i = 0; i < 40; ++i) m.Play(&clip, 0.5f, 1.0f);
  m.Mix(out, 1);
  EXPECT_EQ(m.ActiveVoices(), 32);
}

TEST(Mixer, PlayingAndMixingAllocateNothing) {
  const SoundClip clip = Constant(30000, 0.1f, 24000);
  Mixer m;
  // The clip and this buffer are made before the counter is read, so the count covers just Play
  // and Mix.
  std::vector<int16_t> out(2 * 1024);
  const uint64_t before = alloc_counter::Allocations();
  for (int block = 0; block < 50; ++block) {
    for (int v = 0; v < 3; ++v) m.Play(&clip, 0.5f, 1.0f + 0.1f * v, 0.5f);  // stealing starts at block 11
    m.Mix(out.data(), 1024);
  }
  EXPECT_EQ(alloc_counter::Allocations(), before);
  // The shortest voice, at pitch 1.2, lasts 30000 * 2 / 1.2 = 50000 output frames, nearly the
  // whole run of 51200, so the voices stay full.
  EXPECT_EQ(m.ActiveVoices(), 32);
}

TEST(Mixer, AFullQueueDropsCommandsInsteadOfWaiting) {
  const SoundClip clip = Constant(10);
  Mixer m;
  int accepted = 0;
  // Nothing mixes during the loop, so nothing empties the queue: 64 commands fit and the other 36
  // are counted as dropped.
  for (int i = 0; i < 100; ++i) accepted += m.Play(&clip, 1.0f, 1.0f);
  EXPECT_EQ(accepted, 64);
  EXPECT_EQ(m.DroppedCommands(), 36u);
  float out[2];
  m.Mix(out, 1);
  EXPECT_TRUE(m.Play(&clip, 1.0f, 1.0f)) << "room again once the audio side has read the queue";
}

float Peak(const std::vector<float>& out) {
  float peak = 0.0f;
  for (float x : out) peak = std::max(peak, std::fabs(x));
  return peak;
}

// The window lost the app to the background while the game queued chops: coming back starts none
// of them (they were for a moment that passed), only what is played from then on.
TEST(Mixer, APauseDropsWhatWasQueuedAndWhatIsPlayedDuringIt) {
  const SoundClip clip = Constant(48000, 0.5f);
  Mixer m;
  std::vector<float> out(2 * 1024);
  EXPECT_TRUE(m.Play(&clip, 1.0f, 1.0f));  // queued, not yet mixed
  m.SetPaused(true);
  int accepted = 0;
  for (int i = 0; i < 100; ++i) accepted += m.Play(&clip, 1.0f, 1.0f);
  EXPECT_EQ(accepted, 0);
  m.SetPaused(false);
  m.Mix(out.data(), 1024);
  EXPECT_EQ(Peak(out), 0.0f) << "no burst of stale voices";
  EXPECT_EQ(m.ActiveVoices(), 0);
  EXPECT_EQ(m.StaleCommands(), 101u);
  EXPECT_EQ(m.DroppedCommands(), 0u) << "the queue never filled";
  EXPECT_TRUE(m.Play(&clip, 1.0f, 1.0f));
  m.Mix(out.data(), 1024);
  EXPECT_EQ(m.ActiveVoices(), 1);
}

// A device that stalls (or a callback that did not come) finds commands older than their
// lifetime: dropped. The headless writer's mixer keeps every command.
TEST(Mixer, CommandsOlderThanTheirLifetimeAreDropped) {
  const SoundClip clip = Constant(48000, 0.5f);
  std::vector<float> out(2 * 256);
  for (double lifetime : {0.0, 0.02, 60.0}) {
    SCOPED_TRACE(lifetime);
    Mixer m;
    m.SetCommandLifetime(lifetime);
    for (int i = 0; i < 40; ++i) m.Play(&clip, 1.0f, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    m.Mix(out.data(), 256);
    const bool stale = lifetime > 0.0 && lifetime < 0.06;
    EXPECT_EQ(m.ActiveVoices(), stale ? 0 : 32);
    EXPECT_EQ(m.StaleCommands(), stale ? 40u : 0u);
  }
}

TEST(AudioRecorder, WritesExactlyTheFramesOfTheRun) {
  struct Case {
    double fps;
    uint64_t frames;
  };
  // The length follows from the whole run: 3 frames at 7 fps are 20571.4 samples, rounded to
  // 20571, and 1 frame at 1000 fps is 48.
  for (const Case& c : std::vector<Case>{{60, 1}, {60, 600}, {7, 3}, {1000, 1}, {30, 123}}) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.fps << " fps");
    const auto path = (testing_support::TempDir() / "out.wav").string();
    Mixer m;
    std::string error;
    auto rec = engine::AudioRecorder::Open(path, m, c.fps, &error);
    ASSERT_TRUE(rec) << error;
    // EndFrame takes the number of frames finished so far, so the count starts at 1 and includes
    // the last.
    for (uint64_t f = 1; f <= c.frames; ++f) rec->EndFrame(f);
    // The file is read back only after Close has succeeded.
    ASSERT_TRUE(rec->Close(&error)) << error;
    const auto bytes = engine::ReadFileBytes(path);
    ASSERT_TRUE(bytes);
    auto clip = engine::ReadWav(*bytes, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->sampleRate, 48000);
    EXPECT_EQ(clip->frames(), uint64_t(std::llround(double(c.frames) / c.fps * 48000)));
  }
}

// A run killed half way (nothing closes the file) leaves a header whose sizes are true up to the
// last update, at least one a second of sound: the file plays that far.
TEST(AudioRecorder, TheHeaderKeepsUpWithTheSamplesWhileTheFileGrows) {
  const auto path = (testing_support::TempDir() / "out.wav").string();
  Mixer m;
  std::string error;
  auto rec = engine::AudioRecorder::Open(path, m, 60, &error);
  ASSERT_TRUE(rec) << error;
  for (uint64_t f = 1; f <= 150; ++f) rec->EndFrame(f);  // 2.5 s, not closed
  const auto bytes = engine::ReadFileBytes(path);
  ASSERT_TRUE(bytes && bytes->size() >= 44);
  auto u32 = [&](size_t at) {
    return uint32_t((*bytes)[at]) | uint32_t((*bytes)[at + 1]) << 8 | uint32_t((*bytes)[at + 2]) << 16 |
           uint32_t((*bytes)[at + 3]) << 24;
  };
  const uint32_t data = u32(40);
  EXPECT_GE(data, 2u * 48000u * 4u) << "counts at least the first two seconds";
  ASSERT_LE(44u + data, bytes->size()) << "counts only what is on disk";
  EXPECT_EQ(u32(4), 36u + data);
  const std::vector<uint8_t> playable(bytes->begin(), bytes->begin() + 44 + data);
  auto clip = engine::ReadWav(playable, &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->frames(), data / 4u);
  ASSERT_TRUE(rec->Close(&error)) << error;
}

TEST(AudioRecorder, AnUnwritablePathIsAClearError) {
  Mixer m;
  std::string error;
  EXPECT_FALSE(engine::AudioRecorder::Open("/nonexistent-dir/x.wav", m, 60, &error));
  EXPECT_NE(error.find("'/nonexistent-dir/x.wav'"), std::string::npos) << error;
}

}  // namespace

namespace {

TEST(Mixer, TheMusicLoopsGlidesToItsGainAndOutlivesStopAll) {
  const SoundClip music = Ramp(4800, 24000);  // 0.2 s at half the mixer's rate
  Mixer m;
  m.SetMusic(&music);
  m.SetMusicGain(1.0f);
  std::vector<float> out(2 * 48000);
  m.Mix(out.data(), 48000);  // 1 s: five laps
  const size_t glide = size_t(Mixer::kMusicGlideSeconds * 48000);
  EXPECT_LT(out[0], 1e-6f) << "the gain starts at 0 and glides up";
  EXPECT_NEAR(out[2 * (glide / 2)], 0.5f * (float(glide / 2) / 9600.0f) * 0.5f, 2e-3f) << "halfway up";
  // After the glide, the music at full gain, looping every 9600 output frames.
  for (size_t i : {size_t(9600), size_t(19200 + 4800), size_t(38400 + 100)}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(out[2 * i], float(i % 9600) / 9600.0f * 0.5f, 1e-4f);
    EXPECT_EQ(out[2 * i], out[2 * i + 1]) << "mono music in both ears";
  }
  m.StopAll();
  m.Mix(out.data(), 100);
  EXPECT_GT(out[2 * 99], 0.0f) << "stopping the voices leaves the music";

  // Ducked to a third: after the glide, a third of the ramp.
  m.SetMusicGain(1.0f / 3.0f);
  m.Mix(out.data(), 48000);
  EXPECT_NEAR(out[2 * 30000], float((48100 + 30000) % 9600) / 9600.0f * 0.5f / 3.0f, 1e-4f);
  // Silent music keeps its place: back up, it goes on where it would have been.
  m.SetMusicGain(0.0f);
  m.Mix(out.data(), 48000);
  m.SetMusicGain(1.0f);
  m.Mix(out.data(), 48000);
  EXPECT_NEAR(out[2 * 9000], float((3 * 48000 + 100 + 9000) % 9600) / 9600.0f * 0.5f, 1e-4f);
  // Without music, nothing.
  m.SetMusic(nullptr);
  m.Mix(out.data(), 100);
  EXPECT_EQ(out[0], 0.0f);
}

TEST(Mixer, MusicAndMasterGain) {
  const SoundClip music = Constant(48000, 0.25f);
  Mixer m;
  m.SetMusic(&music);
  m.SetMusicGain(1.0f);
  m.SetMasterGain(0.0f);  // "Sound" off silences the music with everything else
  std::vector<float> out(2 * 9600);
  m.Mix(out.data(), 9600);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  m.SetMasterGain(1.0f);
  m.Mix(out.data(), 9600);
  EXPECT_NEAR(out[2 * 9599], 0.25f, 1e-6f);
}

}  // namespace
