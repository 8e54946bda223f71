#pragma once
// WAV (RIFF/WAVE) files: the only sound format the game reads. The reader is a pure function over
// bytes: every chunk size and offset is checked against the buffer before it is used, so a short,
// truncated or lying file is refused with a message naming the byte and field at fault.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Decoded sound: float samples in [-1, 1], interleaved when there are two channels.
struct SoundClip {
  int sampleRate = 48000;  // 8,000 to 192,000
  int channels = 1;        // 1 or 2
  std::vector<float> samples;
  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Accepted: PCM with 8, 16, 24 or 32 bits, or 32-bit IEEE float, plain or WAVE_FORMAT_EXTENSIBLE;
// 1 to 18 channels (more than two are mixed down to one); at least one sample frame and at most
// a minute's worth at 48 kHz. Anything else is nullopt with *error saying what is wrong (the caller adds the
// file name).
std::optional<SoundClip> ReadWav(std::span<const uint8_t> bytes, std::string* error);

// A complete 16-bit PCM file of `interleaved` samples.
std::vector<uint8_t> EncodeWav16(std::span<const int16_t> interleaved, int channels, int sampleRate);

// The 44-byte header of a 16-bit PCM file holding `frames` sample frames.
std::vector<uint8_t> Wav16Header(uint32_t frames, int channels, int sampleRate);

}  // namespace engine
