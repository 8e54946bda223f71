// The mixer as a device uses it: the game's thread plays, stops and pauses while another thread
// mixes. Run under ThreadSanitizer (label "threads"): the two meet only in the queue and atomics.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"

namespace {

using engine::Mixer;
using engine::SoundClip;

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

}  // namespace
