/*
 * Decodes WAV bytes into float samples and builds 16-bit PCM WAV bytes. Reading is one forward
 * walk over the chunks: the format chunk is checked and kept in a local Format, and the first data
 * chunk after it is decoded with that Format and ends the walk. Sample relies on ReadFormat having
 * limited the codes and widths, so the format checks must run first. Writing goes through the
 * small Put helpers, with the header made first and the samples appended to it. Nothing is kept
 * between calls.
 */
#include "engine/audio/wav.h"

#include <cstdio>
#include <cstring>

namespace engine {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
// The format of WAVE_FORMAT_EXTENSIBLE files (sox writes 24-bit and multi-channel files so): the
// real format is the first two bytes of its sub-format GUID, whose other 14 bytes are fixed.
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int kMaxChannels = 18;  // the speaker positions an extensible file can name
// A minute at 48 kHz: no game sound is longer; a bigger size is a lie or a mistake.
constexpr size_t kMaxFrames = 48000 * 60;

// Reads little-endian on any host. Each byte is widened before its shift, so a high top byte can't
// overflow a signed int. The caller must already know that four bytes exist at `at`.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
bool Tag(std::span<const uint8_t> b, size_t at, const char* tag) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

struct Format {
  uint16_t code = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
};

// Returns false so that ReadFormat can return it directly; ReadWav ignores the result and returns
// nullopt itself. A null `error` just drops the message.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// `chunk` holds only the chunk's body, while `at` is where that body starts in the file and serves
// only the messages. `f` is filled before it is checked, so it must not be used after a false
// return.
bool ReadFormat(std::span<const uint8_t> chunk, size_t at, Format& f, std::string* error) {
  if (chunk.size() < 16) return Fail(error, "'fmt ' chunk at byte " + std::to_string(at) + " is shorter than 16 bytes");
  f.code = U16(chunk, 0);
  f.channels = U16(chunk, 2);
  f.rate = U32(chunk, 4);
  f.blockAlign = U16(chunk, 12);
  f.bits = U16(chunk, 14);
  if (f.code == kFormatExtensible) {
    if (chunk.size() < 40)
      return Fail(error, "'fmt ' chunk at byte " + std::to_string(at) + " of an extensible format is " +
                             std::to_string(chunk.size()) + " bytes, not 40");
    // The sub-format GUID spans bytes 24 to 39: the code at 24, then this tail at 26.
    if (std::memcmp(chunk.data() + 26, kSubFormatTail, sizeof kSubFormatTail) != 0)
      return Fail(error, "the sub-format at byte " + std::to_string(at + 24) + " is not a standard WAVE format");
    // Replaces the extensible code with the real one, so the checks below and Sample deal only
    // with PCM or float.
    f.code = U16(chunk, 24);
    const uint16_t valid = U16(chunk, 18);
    // Fewer valid bits than the container holds is accepted, but the count is not kept: 24 valid
    // bits in 32-bit samples are decoded as full 32-bit values.
    if (valid > f.bits)
      return Fail(error, std::to_string(valid) + " valid bits (byte " + std::to_string(at + 18) + ") in " +
                             std::to_string(f.bits) + "-bit samples");
  }
  if (f.code != kFormatPcm && f.code != kFormatFloat)
    return Fail(error, "format code " + std::to_string(f.code) + " at byte " + std::to_string(at) +
                           " is not PCM (1) or float (3)");
  if (f.channels < 1 || f.channels > kMaxChannels)
    return Fail(error, std::to_string(f.channels) + " channels (byte " + std::to_string(at + 2) + "): 1 to " +
                           std::to_string(kMaxChannels) + " are read");
  if (f.rate < 8000 || f.rate > 192000)
    return Fail(error, "sample rate " + std::to_string(f.rate) + " (byte " + std::to_string(at + 4) +
                           ") is outside 8000..192000");
  // Float is held to 32 bits because Sample looks at the code only in its 32-bit case; narrower
  // widths are always decoded as integers.
  const bool bitsOk =
      f.code == kFormatFloat ? f.bits == 32 : (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  if (!bitsOk)
    return Fail(error, std::to_string(f.bits) + " bits per sample (byte " + std::to_string(at + 14) +
                           ") with format code " + std::to_string(f.code));
  // With at least one channel and 8 bits, this also proves blockAlign is not zero, which ReadWav
  // needs when it divides by it. Six channels of 24 bits must give 18.
  if (f.blockAlign != f.channels * (f.bits / 8))
    return Fail(error, "block align " + std::to_string(f.blockAlign) + " (byte " + std::to_string(at + 12) +
                           ") does not match " + std::to_string(f.channels) + " channels of " +
                           std::to_string(f.bits) + " bits");
  return true;
}

float Sample(const uint8_t* p, const Format& f) {
  switch (f.bits) {
    case 8:
      // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives about 0.992.
      return (float(p[0]) - 128.0f) / 128.0f;
    case 16:
      return float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
    case 24: {
      // The three bytes go into the top of the word, and the shift back down copies the sign: FF
      // FF FF becomes 0xFFFFFF00, which is -256, then -1.
      int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      return float(v) / 8388608.0f;
    }
    default: {
      uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      // Divided as a double because a float can't hold every 32-bit integer; rounding happens
      // once, at the end.
      if (f.code == kFormatPcm) return float(double(int32_t(u)) / 2147483648.0);
      float v;
      std::memcpy(&v, &u, 4);
      // Must come before the clamp: both comparisons are false for NaN, so it would pass through
      // unchanged. Infinities are left to the clamp, which makes them -1 or 1.
      if (!(v == v)) return 0.0f;  // NaN
      return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    }
  }
}

}  // namespace

std::optional<SoundClip> ReadWav(std::span<const uint8_t> bytes, std::string* error) {
  if (bytes.size() < 12) {
    Fail(error, "only " + std::to_string(bytes.size()) + " bytes: too short for a RIFF/WAVE header");
    return std::nullopt;
  }
  if (!Tag(bytes, 0, "RIFF") || !Tag(bytes, 8, "WAVE")) {
    Fail(error, "no RIFF/WAVE signature at byte 0");
    return std::nullopt;
  }
  // Chunks are walked within the buffer, whatever the RIFF size claims: a file cut short by a
  // copy still says its old size.
  Format format;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = U32(bytes, at + 4);
    const size_t body = at + 8;
    // Compared by subtraction so that a huge size can't wrap a sum; the loop condition guarantees
    // `body` is within the buffer.
    if (size > bytes.size() - body) {
      Fail(error, "chunk '" + std::string(reinterpret_cast<const char*>(bytes.data() + at), 4) + "' at byte " +
                      std::to_string(at) + " claims " + std::to_string(size) + " bytes, but only " +
                      std::to_string(bytes.size() - body) + " follow");
      return std::nullopt;
    }
    const std::span<const uint8_t> chunk = bytes.subspan(body, size);
    if (Tag(bytes, at, "fmt ")) {
      if (!ReadFormat(chunk, body, format, error)) return std::nullopt;
      haveFormat = true;
    } else if (Tag(bytes, at, "data")) {
      if (!haveFormat) {
        Fail(error, "'data' chunk at byte " + std::to_string(at) + " comes before any 'fmt ' chunk");
        return std::nullopt;
      }
      // Rounds down, so a partial last frame is dropped: 10 bytes at 4 per frame give 2 frames.
      const size_t frames = size / format.blockAlign;
      if (frames == 0) {
        Fail(error, "'data' chunk at byte " + std::to_string(at) + " holds no whole sample frame");
        return std::nullopt;
      }
      // The limit counts frames, not seconds: 2,880,000 frames last six minutes at 8,000 Hz but 15
      // seconds at 192,000 Hz.
      if (frames > kMaxFrames) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", double(frames) / double(format.rate));
        Fail(error, "'data' chunk at byte " + std::to_string(at) + " holds " + std::to_string(frames) +
                        " sample frames (" + seconds + " s at " + std::to_string(format.rate) +
                        " Hz), more than the " + std::to_string(kMaxFrames) +
                        " a sound may have (a minute at 48 kHz)");
        return std::nullopt;
      }
      SoundClip clip;
      clip.sampleRate = static_cast<int>(format.rate);
      // One or two channels play as they are; more are mixed down to one, evenly.
      clip.channels = format.channels <= 2 ? format.channels : 1;
      const size_t width = format.bits / 8;
      if (format.channels <= 2) {
        const size_t count = frames * format.channels;
        clip.samples.resize(count);
        for (size_t i = 0; i < count; ++i) clip.samples[i] = Sample(chunk.data() + i * width, format);
      } else {
        clip.samples.resize(frames);
        const float share = 1.0f / float(format.channels);
        for (size_t i = 0; i < frames; ++i) {
          const uint8_t* frame = chunk.data() + i * format.blockAlign;
          float sum = 0.0f;
          for (size_t c = 0; c < format.channels; ++c) sum += Sample(frame + c * width, format);
          clip.samples[i] = sum * share;
        }
      }
      return clip;
    }
    // The pad byte is not part of the stored size: a 5-byte body moves on by 6. This may step one
    // past the end, which the loop condition handles.
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  Fail(error, haveFormat ? "no 'data' chunk" : "no 'fmt ' chunk");
  return std::nullopt;
}

std::vector<uint8_t> Wav16Header(uint32_t frames, int channels, int sampleRate) {
  const uint32_t dataBytes = frames * uint32_t(channels) * 2;
  std::vector<uint8_t> out;
  out.reserve(44);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes. For 100 stereo
  // frames the data is 400 bytes, this field 436 and the file 444.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, kFormatPcm);
  Put16(out, static_cast<uint16_t>(channels));
  Put32(out, static_cast<uint32_t>(sampleRate));
  Put32(out, static_cast<uint32_t>(sampleRate * channels * 2));
  Put16(out, static_cast<uint16_t>(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  return out;
}

std::vector<uint8_t> EncodeWav16(std::span<const int16_t> interleaved, int channels, int sampleRate) {
  // `channels` must be non-zero and divide the sample count evenly, since the header counts whole
  // frames while every sample is written.
  std::vector<uint8_t> out = Wav16Header(static_cast<uint32_t>(interleaved.size() / channels), channels, sampleRate);
  out.reserve(out.size() + interleaved.size() * 2);
  for (int16_t s : interleaved) Put16(out, static_cast<uint16_t>(s));
  return out;
}

}  // namespace engine
