#pragma once
// The mixer: every sound the player hears goes through Mix, whether SDL's audio callback asks for
// it or the headless writer does, so a recorded run is what a player would have heard.
//
// Threads: Play, StopAll and SetMasterGain are for the main thread; Mix is for the audio thread
// (or the main thread when there is no device). They meet only in a fixed-size single-producer,
// single-consumer queue of commands and one atomic gain: the audio thread never waits on a lock
// and never allocates. A command that finds the queue full is dropped (a lost sound beats a
// stalled callback); 64 slots hold more than a frame of the game ever plays.
//
// A sound belongs to the moment it was played for. On a device, a command the callback finds
// older than its lifetime (the device stalled, the app was in the background) is dropped, and
// while the mixer is paused nothing is queued and what was queued before is dropped: coming
// back never starts a pile of stale voices at once. The headless writer mixes in game time, right
// after each frame, and keeps every command (lifetime 0).
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/audio/late_clip.h"
#include "engine/audio/wav.h"

namespace engine {

class Mixer {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  static constexpr int kMaxVoices = 32;
  static constexpr int kDeviceFrames = 1024;  // SDL's buffer; Mix works in blocks of this size too

  // Queues a voice. `clip` must outlive its playback (the sound bank keeps clips for the life of
  // the mixer). volume >= 0; pitch > 0 (2: an octave up, played in half the time); pan -1..1.
  // False when the command queue is full.
  bool Play(const SoundClip* clip, float volume, float pitch, float pan = 0.0f);
  void StopAll();  // every voice; not the music
  // The music: one clip looped for as long as it is set (null: none), outside the voices, at
  // `gain`. A change of gain glides over kMusicGlideSeconds, so ducking never clicks. Setting the
  // same clip again keeps its place; another clip starts from its beginning. The clip must
  // outlive its playback, like a voice's.
  void SetMusic(const SoundClip* clip) {
    lateMusic_.store(nullptr, std::memory_order_release);
    music_.store(clip, std::memory_order_release);
  }
  // Music still being made: silence until it is, then it starts from its beginning. Mixing in game
  // time (commands never go stale: the headless writer) waits for it instead, so what is written
  // is the same however fast it was made. `late` must outlive its playback.
  void SetLateMusic(const LateClip* late) {
    music_.store(nullptr, std::memory_order_release);
    lateMusic_.store(late, std::memory_order_release);
  }
  void SetMusicGain(float gain) { musicGain_.store(gain, std::memory_order_relaxed); }
  static constexpr float kMusicGlideSeconds = 0.08f;
  void SetMasterGain(float gain) { masterGain_.store(gain, std::memory_order_relaxed); }
  // Main thread. Seconds a command may wait for Mix before it is stale; 0: never stale.
  void SetCommandLifetime(double seconds);
  // Main thread. While paused, Play queues nothing; pausing drops what is queued and not yet mixed.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }

  // Audio thread: the next `frames` sample frames, stereo interleaved.
  void Mix(float* out, uint32_t frames);
  void Mix(int16_t* out, uint32_t frames);

  // Voices sounding after the last Mix (any thread may read it).
  int ActiveVoices() const { return active_.load(std::memory_order_relaxed); }
  // Commands lost to a full queue so far.
  uint64_t DroppedCommands() const { return dropped_.load(std::memory_order_relaxed); }
  // Plays dropped as stale so far: played while paused, queued before a pause, or found too old.
  uint64_t StaleCommands() const { return stale_.load(std::memory_order_relaxed); }

 private:
  struct Command {
    const SoundClip* clip;  // null: stop every voice
    float volume;
    float pitch;
    float pan;
    uint32_t epoch;    // the pauses before it was queued
    int64_t queuedAt;  // steady clock, nanoseconds; 0 when commands never go stale
  };
  struct Voice {
    const SoundClip* clip = nullptr;  // null: free
    double position = 0.0;            // in the clip's sample frames
    double step = 1.0;                // clip frames per output frame: pitch x clip rate / 48 kHz
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float volume = 0.0f;  // what voice stealing compares
    uint64_t started = 0; // order of starting; the smallest is the oldest
  };
  static constexpr uint32_t kQueueSize = 64;  // a power of two

  bool Push(Command c);
  void Drain();
  void Start(const Command& c);
  void MixBlock(float* out, uint32_t frames);
  void MixMusic(float* out, uint32_t frames);

  std::array<Command, kQueueSize> queue_{};
  std::atomic<uint32_t> head_{0};  // next slot the producer writes; only the producer stores it
  std::atomic<uint32_t> tail_{0};  // next slot the consumer reads; only the consumer stores it
  std::atomic<float> masterGain_{1.0f};
  std::atomic<int> active_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> stale_{0};
  std::atomic<int64_t> lifetimeNs_{0};  // 0: commands never go stale
  std::atomic<uint32_t> epoch_{0};      // one more at every pause; older commands are dropped
  bool paused_ = false;                 // main thread's
  std::atomic<const SoundClip*> music_{nullptr};
  std::atomic<const LateClip*> lateMusic_{nullptr};  // set instead of music_, never with it
  std::atomic<float> musicGain_{0.0f};

  // Owned by the audio thread.
  std::array<Voice, kMaxVoices> voices_{};
  uint64_t startCount_ = 0;
  const SoundClip* musicNow_ = nullptr;  // the clip the music position belongs to
  double musicPosition_ = 0.0;           // in its frames, [0, frames)
  float musicGainNow_ = 0.0f;            // gliding toward musicGain_
  std::array<float, kDeviceFrames * kChannels> scratch_{};
};

}  // namespace engine
