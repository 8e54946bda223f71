/*
 * Turns queued commands into voices and sums them with one looping music clip into stereo samples.
 * Play and StopAll only push commands; a Mix call drains the queue once, then works block by
 * block: the voices are added up, the music is laid on top, and the master gain and soft limit
 * shape the sum. Voices, music position and gliding gain carry over between blocks and belong to
 * the mixing side, which meets the main thread only through atomics and the queue slots they
 * guard.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/synth/synth_math.h"

namespace engine {
namespace {

// The five pieces of a fruit can be hit in one frame: their squishes add up past full scale.
// Below the knee the mix passes untouched; above it, it bends smoothly toward the ceiling instead
// of clipping flat (which would crackle). The ceiling is 1 dB under full scale: a phone's speaker
// and its converter distort at full scale, and the mix never gets there.
float SoftLimit(float x) {
  constexpr float kKnee = 0.7f;
  constexpr float kCeiling = 0.885f;  // -1.06 dBFS
  const float a = std::fabs(x);
  if (a <= kKnee) return x;
  // Tanh has slope 1 at zero, so the curve leaves the knee without a corner. An input of 1.0 lies
  // 0.3 above the knee, 1.62 times the 0.185 of room left, and comes out near 0.871.
  const float bent = kKnee + (kCeiling - kKnee) * synth::Tanh((a - kKnee) / (kCeiling - kKnee));
  return x < 0.0f ? -bent : bent;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Mixer::SetCommandLifetime(double seconds) {
  lifetimeNs_.store(seconds > 0.0 ? static_cast<int64_t>(seconds * 1e9) : 0, std::memory_order_relaxed);
}

void Mixer::SetPaused(bool paused) {
  // Only the change from running to paused counts, so a second pause in a row leaves the epoch
  // alone.
  if (paused && !paused_) epoch_.fetch_add(1, std::memory_order_release);
  paused_ = paused;
}

bool Mixer::Play(const SoundClip* clip, float volume, float pitch, float pan) {
  // The negated comparisons also refuse NaN, which would fail a plain test for volume <= 0.
  if (!clip || clip->frames() == 0 || !(volume > 0.0f) || !(pitch > 0.0f)) return false;
  if (paused_) {
    stale_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return Push({clip, std::min(volume, 4.0f), std::clamp(pitch, 0.125f, 8.0f), std::clamp(pan, -1.0f, 1.0f), 0, 0});
}

void Mixer::StopAll() {
  Push({nullptr, 0.0f, 1.0f, 0.0f, 0, 0});
}

bool Mixer::Push(Command c) {
  const uint32_t head = head_.load(std::memory_order_relaxed);
  // Head and tail run on without being reduced, and unsigned subtraction gives the fill even after
  // they wrap. With head 70 and tail 6 the queue is full: slot 70 % 64 = 6 has not been read yet.
  if (head - tail_.load(std::memory_order_acquire) >= kQueueSize) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  c.epoch = epoch_.load(std::memory_order_relaxed);
  c.queuedAt = lifetimeNs_.load(std::memory_order_relaxed) > 0 ? NowNs() : 0;
  queue_[head % kQueueSize] = c;
  head_.store(head + 1, std::memory_order_release);
  return true;
}

void Mixer::Drain() {
  uint32_t tail = tail_.load(std::memory_order_relaxed);
  const uint32_t head = head_.load(std::memory_order_acquire);
  if (tail == head) return;
  // Loaded after head: a command seen here cannot carry a newer epoch than this one, so a mismatch
  // means a pause came after it was queued.
  const uint32_t epoch = epoch_.load(std::memory_order_acquire);
  const int64_t lifetime = lifetimeNs_.load(std::memory_order_relaxed);
  const int64_t now = lifetime > 0 ? NowNs() : 0;
  for (; tail != head; ++tail) {
    const Command& c = queue_[tail % kQueueSize];
    // A stop is obeyed whatever its age or epoch, and in queue order: it silences plays queued
    // before it, not those after.
    if (!c.clip) {
      for (Voice& v : voices_) v.clip = nullptr;
    } else if (c.epoch != epoch || (lifetime > 0 && c.queuedAt > 0 && now - c.queuedAt > lifetime)) {
      stale_.fetch_add(1, std::memory_order_relaxed);
    } else {
      Start(c);
    }
  }
  tail_.store(tail, std::memory_order_release);
}

void Mixer::Start(const Command& c) {
  // A free voice if there is one; otherwise the quietest voice gives way, the oldest among equals.
  Voice* slot = nullptr;
  for (Voice& v : voices_) {
    if (!v.clip) {
      slot = &v;
      break;
    }
    // The new sound's own volume is not compared, so with every voice busy even a quiet newcomer
    // takes a slot.
    if (!slot || v.volume < slot->volume || (v.volume == slot->volume && v.started < slot->started)) slot = &v;
  }
  // Equal-power pan: a centred voice plays at 0.707 in each ear.
  const float angle = (c.pan + 1.0f) * 0.125f;  // in turns: 0 .. a quarter
  slot->clip = c.clip;
  slot->position = 0.0;
  slot->step = double(c.pitch) * double(c.clip->sampleRate) / double(kSampleRate);
  slot->gainLeft = c.volume * synth::Cos(angle);
  slot->gainRight = c.volume * synth::Sin(angle);
  slot->volume = c.volume;
  slot->started = ++startCount_;
}

void Mixer::MixBlock(float* out, uint32_t frames) {
  std::memset(out, 0, sizeof(float) * frames * kChannels);
  int active = 0;
  for (Voice& v : voices_) {
    if (!v.clip) continue;
    const SoundClip& clip = *v.clip;
    const float* s = clip.samples.data();
    // Play refuses empty clips, so this subtraction cannot wrap below zero.
    const size_t last = clip.frames() - 1;
    const bool stereo = clip.channels == 2;
    uint32_t i = 0;
    for (; i < frames; ++i) {
      const size_t k = static_cast<size_t>(v.position);
      if (k > last) break;
      // Linear interpolation between neighbouring frames; the frame past the end is silence.
      const float t = static_cast<float>(v.position - double(k));
      float l, r;
      if (stereo) {
        const float l1 = k < last ? s[2 * k + 2] : 0.0f, r1 = k < last ? s[2 * k + 3] : 0.0f;
        l = s[2 * k] + (l1 - s[2 * k]) * t;
        r = s[2 * k + 1] + (r1 - s[2 * k + 1]) * t;
      } else {
        const float m1 = k < last ? s[k + 1] : 0.0f;
        l = r = s[k] + (m1 - s[k]) * t;
      }
      out[2 * i] += l * v.gainLeft;
      out[2 * i + 1] += r * v.gainRight;
      v.position += v.step;
    }
    // The loop stops early only when the clip has run out. One that ends exactly with the block
    // still counts as active and is freed in the next.
    if (i < frames) v.clip = nullptr;
    else ++active;
  }
  active_.store(active, std::memory_order_relaxed);
  MixMusic(out, frames);
  const float gain = masterGain_.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < frames * kChannels; ++i) out[i] = SoftLimit(out[i] * gain);
}

void Mixer::MixMusic(float* out, uint32_t frames) {
  const SoundClip* clip = music_.load(std::memory_order_acquire);
  if (const LateClip* late = lateMusic_.load(std::memory_order_acquire))
    clip = lifetimeNs_.load(std::memory_order_relaxed) == 0 ? late->Wait() : late->TryGet();
  if (clip != musicNow_) {
    musicNow_ = clip;
    musicPosition_ = 0.0;
  }
  const float target = musicGain_.load(std::memory_order_relaxed);
  if (!clip || clip->frames() == 0 || (target == 0.0f && musicGainNow_ == 0.0f)) {
    musicGainNow_ = 0.0f;  // silent music still keeps its place
    if (clip && clip->frames() > 0) {
      // Moves on as if the block had been heard, wrapping any number of loops at once: in a
      // 100-frame clip at 48 kHz, position 90 plus 1024 is 1114, less 11 loops leaves 14.
      musicPosition_ += double(frames) * double(clip->sampleRate) / double(kSampleRate);
      musicPosition_ -= std::floor(musicPosition_ / double(clip->frames())) * double(clip->frames());
    }
    return;
  }
  const float* s = clip->samples.data();
  const size_t count = clip->frames();
  const bool stereo = clip->channels == 2;
  const double step = double(clip->sampleRate) / double(kSampleRate);
  const float glide = 1.0f / (kMusicGlideSeconds * float(kSampleRate));
  for (uint32_t i = 0; i < frames; ++i) {
    // A full change of 1.0 takes 3840 frames, a smaller one proportionally less. The clamp
    // shortens the last step to what remains, so a fade-out reaches exactly zero and the silent
    // path above can take over.
    musicGainNow_ += std::clamp(target - musicGainNow_, -glide, glide);
    const size_t k = static_cast<size_t>(musicPosition_);
    const size_t next = k + 1 < count ? k + 1 : 0;  // a loop: the frame after the last is the first
    const float t = static_cast<float>(musicPosition_ - double(k));
    float l, r;
    if (stereo) {
      l = s[2 * k] + (s[2 * next] - s[2 * k]) * t;
      r = s[2 * k + 1] + (s[2 * next + 1] - s[2 * k + 1]) * t;
    } else {
      l = r = s[k] + (s[next] - s[k]) * t;
    }
    out[2 * i] += l * musicGainNow_;
    out[2 * i + 1] += r * musicGainNow_;
    musicPosition_ += step;
    if (musicPosition_ >= double(count)) musicPosition_ -= double(count);
  }
}

void Mixer::Mix(float* out, uint32_t frames) {
  Drain();
  while (frames > 0) {
    const uint32_t n = std::min<uint32_t>(frames, kDeviceFrames);
    MixBlock(out, n);
    out += n * kChannels;
    frames -= n;
  }
}

void Mixer::Mix(int16_t* out, uint32_t frames) {
  Drain();
  while (frames > 0) {
    const uint32_t n = std::min<uint32_t>(frames, kDeviceFrames);
    // The scratch buffer holds just one block, which is why longer requests are split.
    MixBlock(scratch_.data(), n);
    for (uint32_t i = 0; i < n * kChannels; ++i) {
      const float x = std::clamp(scratch_[i], -1.0f, 1.0f);
      out[i] = static_cast<int16_t>(std::lrint(x * 32767.0f));
    }
    out += n * kChannels;
    frames -= n;
  }
}

}  // namespace engine
