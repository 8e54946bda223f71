// The mixer as a device uses it: the game's thread plays, stops and pauses while another thread
// mixes. Run under ThreadSanitizer (label "threads"): the two meet only in the queue and atomics.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/audio/late_clip.h"
#include "engine/audio/mixer.h"
#include "tests/engine/audio/ramp_clip.h"

namespace {

using engine::Mixer;
using engine::SoundClip;
using testing_support::Ramp;

TEST(MixerThreads, PlaysFromTheGameThreadWhileAnotherThreadMixes) {
  SoundClip clip;
  clip.sampleRate = 24000;
  clip.channels = 2;
  clip.samples.assign(2 * 2000, 0.25f);
  Mixer m;
  m.SetCommandLifetime(30.0);
  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<int16_t> out(2 * Mixer::kDeviceFrames);
    while (!done.load(std::memory_order_acquire)) {
      m.Mix(out.data(), Mixer::kDeviceFrames);
      blocks.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::yield();
    }
  });
  int accepted = 0;
  int whilePaused = 0;
  for (int i = 0; i < 4000; ++i) {
    whilePaused += m.paused();
    accepted += m.Play(&clip, 0.5f, 0.5f + 0.001f * static_cast<float>(i % 1000), i % 2 ? 0.5f : -0.5f);
    if (i % 97 == 0) m.StopAll();
    if (i % 500 == 0) m.SetPaused(true);
    if (i % 500 == 5) m.SetPaused(false);
    if (i % 13 == 0) m.SetMasterGain(i % 2 ? 1.0f : 0.5f);
    (void)m.ActiveVoices();
    if (i % 64 == 0) std::this_thread::yield();
  }
  // Let the audio side catch up with the last commands before it stops.
  const long seen = blocks.load();
  while (blocks.load() < seen + 4) std::this_thread::yield();
  done.store(true, std::memory_order_release);
  audio.join();
  EXPECT_GT(accepted, 0);
  // Every play is accepted, refused while paused, or lost to a full queue (as a stop may be too).
  const uint64_t accounted = static_cast<uint64_t>(accepted + whilePaused) + m.DroppedCommands();
  EXPECT_GE(accounted, 4000u);
  EXPECT_LE(accounted, 4000u + 4000u / 97 + 1);
  EXPECT_GE(m.StaleCommands(), static_cast<uint64_t>(whilePaused));
  EXPECT_LE(m.ActiveVoices(), Mixer::kMaxVoices);
}

// Music made on another thread. A device's mix never waits for it: silence until it is made, then
// the loop from its start. A mix in game time (commands never stale: the headless writer) waits,
// so what it writes is the same samples as music that was there from the first block.
TEST(MixerThreads, LateMusicIsSilenceOnADeviceUntilMadeAndWaitedForInGameTime) {
  const SoundClip ramp = Ramp(4800, 24000);
  std::vector<float> direct(2 * 9600);
  {
    Mixer m;
    m.SetMusic(&ramp);
    m.SetMusicGain(1.0f);
    m.Mix(direct.data(), 9600);
  }
  std::promise<void> release;
  const std::shared_future<void> made = release.get_future().share();
  engine::LateClip late([made, ramp] {
    made.wait();
    return std::make_unique<SoundClip>(ramp);
  });
  Mixer device;
  device.SetCommandLifetime(0.25);
  device.SetLateMusic(&late);
  device.SetMusicGain(1.0f);
  std::vector<float> out(2 * 9600, 1.0f);
  device.Mix(out.data(), 9600);
  EXPECT_FALSE(late.done());
  for (float s : out) ASSERT_EQ(s, 0.0f) << "not made yet: silence, and no wait";
  release.set_value();
  ASSERT_TRUE(late.Wait());
  device.Mix(out.data(), 9600);
  EXPECT_EQ(out, direct) << "once made, from the loop's start and the gain's glide";

  engine::LateClip slow([ramp] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return std::make_unique<SoundClip>(ramp);
  });
  Mixer writer;
  writer.SetLateMusic(&slow);
  writer.SetMusicGain(1.0f);
  writer.Mix(out.data(), 9600);
  EXPECT_EQ(out, direct) << "waited for: the very samples of music present from the start";

  engine::LateClip failed([]() -> std::unique_ptr<SoundClip> { throw std::runtime_error("no"); });
  EXPECT_EQ(failed.Wait(), nullptr);
  writer.SetLateMusic(&failed);
  writer.Mix(out.data(), 100);
  EXPECT_EQ(out[0], 0.0f) << "music that could not be made is silence";
}

// A run that never mixes (headless, no --audio-out) never asks for the music: making it would
// only take a core from start-up.
TEST(MixerThreads, LateMusicNobodyMixesIsNeverMade) {
  std::atomic<int> made{0};
  {
    engine::LateClip unused([&made] {
      ++made;
      return std::unique_ptr<SoundClip>();
    });
    Mixer idle;
    idle.SetLateMusic(&unused);
    EXPECT_FALSE(unused.done());
  }
  EXPECT_EQ(made.load(), 0) << "not even on the way out";
}

}  // namespace
