// The WAV reader: good files of every accepted layout decode to the right samples; broken ones
// are refused with a message that names the fault, and the sound's file name reaches the warning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/wav.h"
#include "engine/log/log.h"

namespace {
using engine::ReadWav;

// Takes exactly four characters from each tag and drops the terminating zero, so a tag must be at
// least four long. Bytes({"RIFX", "0000", "WAVE"}) gives twelve bytes.
std::vector<uint8_t> Bytes(std::initializer_list<const char*> tags) {
  std::vector<uint8_t> out;
  for (const char* t : tags) out.insert(out.end(), t, t + 4);
  return out;
}
// Least significant byte first, as RIFF stores numbers: 24000 (0x5DC0) goes in as C0 5D 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Overwrites two bytes already there instead of appending, so `at + 1` must lie inside the buffer.
void Put16Into(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// The defaults describe a valid 16-bit mono PCM file, so a case names just the fields it changes.
// Designated initialisers must keep the order of declaration.
struct Fmt {
  uint16_t code = 1, channels = 1;
  uint32_t rate = 24000;
  uint16_t bits = 16;
  // Zero can't be the marker for "work it out", because a block align of 0 is itself one of the
  // broken cases.
  int blockAlign = -1;  // -1: the right one
  uint32_t fmtSize = 16;
};

// RIFF header, a 'fmt ' chunk, then `data` as the 'data' chunk (its size field `dataSize`, or the
// real size when -1).
std::vector<uint8_t> Wav(const Fmt& f, const std::vector<uint8_t>& data, int64_t dataSize = -1) {
  std::vector<uint8_t> b = Bytes({"RIFF"});
  // The RIFF size stays 0 even in the files that must decode, so these tests rely on the reader
  // not holding it against the file.
  Put32(b, 0);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, f.fmtSize);
  Put16(b, f.code);
  Put16(b, f.channels);
  Put32(b, f.rate);
  Put32(b, f.rate * f.channels * f.bits / 8);
  Put16(b, uint16_t(f.blockAlign >= 0 ? f.blockAlign : f.channels * f.bits / 8));
  Put16(b, f.bits);
  // The chunk's body starts at byte 20 and its fixed fields end at 36. A size of 40 adds 24 zeros,
  // up to byte 60; a size of 12 adds none, and the sixteen bytes already written stay, so just the
  // claim is short.
  for (uint32_t i = 16; i < f.fmtSize && b.size() < 20 + f.fmtSize; ++i) b.push_back(0);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, dataSize >= 0 ? uint32_t(dataSize) : uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(Wav, EveryAcceptedLayoutDecodes) {
  // 16-bit mono, with an odd-sized chunk (padded) before 'fmt ' that the reader must step over.
  std::vector<uint8_t> b = Bytes({"RIFF"});
  Put32(b, 0);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
  // Little-endian 0x4000 is 16384, and 16384 / 32768 = 0.5; 0xC000 is -16384, hence -0.5.
  const auto plain = Wav({}, {0x00, 0x40, 0x00, 0xC0});
  // Skips the twelve bytes of RIFF, size and WAVE, so that 'fmt ' follows the padded LIST chunk
  // directly.
  b.insert(b.end(), plain.begin() + 12, plain.end());
  std::string error;
  auto clip = ReadWav(b, &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->sampleRate, 24000);
  EXPECT_EQ(clip->samples, (std::vector<float>{0.5f, -0.5f}));

  // 8-bit samples are unsigned around 128: (192 - 128) / 128 = 0.5 and (64 - 128) / 128 = -0.5.
  clip = ReadWav(Wav({.bits = 8}, {128, 192, 64}), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->samples, (std::vector<float>{0.0f, 0.5f, -0.5f}));

  clip = ReadWav(Wav({.channels = 2, .bits = 24}, {0, 0, 0x40, 0, 0, 0xC0}), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->samples, (std::vector<float>{0.5f, -0.5f}));

  float values[2] = {0.25f, 7.0f};  // out of range: held at full scale
  std::vector<uint8_t> floats(8);
  std::memcpy(floats.data(), values, 8);
  clip = ReadWav(Wav({.code = 3, .bits = 32}, floats), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->samples, (std::vector<float>{0.25f, 1.0f}));

  // WAVE_FORMAT_EXTENSIBLE, as sox writes 24-bit and multi-channel files: the sub-format names PCM
  // or float; channels beyond two are mixed down to one.
  struct Extensible {
    uint16_t channels, bits, validBits, subFormat;
    std::vector<uint8_t> data;
    int channelsOut;
    std::vector<float> samples;
  };
  // `bits` is the width a sample takes up in the file, `validBits` how much of it counts: the
  // third row keeps 24 bits in 32. The four-channel row averages its single frame: (0.5 + 0.5 +
  // 0.25 + 0) / 4 = 0.3125.
  const Extensible extensible[] = {
      {1, 24, 24, 1, {0, 0, 0x40, 0, 0, 0xC0}, 1, {0.5f, -0.5f}},
      {2, 24, 24, 1, {0, 0, 0x40, 0, 0, 0xC0}, 2, {0.5f, -0.5f}},
      {2, 32, 24, 1, {0, 0, 0, 0x40, 0, 0, 0, 0xC0}, 2, {0.5f, -0.5f}},
      {4, 16, 16, 1, {0x00, 0x40, 0x00, 0x40, 0x00, 0x20, 0x00, 0x00}, 1, {0.3125f}},
      {1, 32, 32, 3, {0, 0, 0x80, 0x3E}, 1, {0.25f}},
  };
  for (const Extensible& e : extensible) {
    SCOPED_TRACE(testing::Message() << e.channels << " channels of " << e.bits << " bits");
    // The 40-byte chunk comes with zeros from byte 36 on; the lines below fill in the extension,
    // leaving the channel mask at bytes 40 to 43 zero.
    std::vector<uint8_t> wav = Wav({.code = 0xFFFE, .channels = e.channels, .bits = e.bits, .fmtSize = 40}, e.data);
    Put16Into(wav, 36, 22);  // cbSize
    Put16Into(wav, 38, e.validBits);
    Put16Into(wav, 44, e.subFormat);
    // The rest of the 16-byte sub-format, after the two bytes that hold the code. The broken-file
    // test leaves the whole field zero and expects a refusal.
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(wav.data() + 46, tail, sizeof tail);
    clip = ReadWav(wav, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels, e.channelsOut);
    EXPECT_EQ(clip->samples, e.samples);
  }

  // What we write, we read.
  const std::vector<int16_t> pcm = {1, -2, 300, -32768};
  clip = ReadWav(engine::EncodeWav16(pcm, 2, 48000), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->frames(), 2u);
  // The lowest 16-bit value maps to exactly -1, since -32768 / 32768 = -1.
  EXPECT_FLOAT_EQ(clip->samples[3], -1.0f);
}

TEST(Wav, BrokenFilesAreRefusedWithTheFault) {
  const std::vector<uint8_t> two = {0, 0, 0, 0};
  auto truncated = Wav({}, two);
  // The whole file is 48 bytes: 44 of headers and 4 of data. Cutting 3 leaves one data byte behind
  // a size field that still says 4.
  truncated.resize(truncated.size() - 3);
  auto noData = Wav({}, two);
  // Byte 36 is where the 'fmt ' chunk ends, so the file stops cleanly between chunks.
  noData.resize(36);
  std::vector<uint8_t> dataFirst = Bytes({"RIFF"});
  Put32(dataFirst, 0);
  dataFirst.insert(dataFirst.end(), {'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 2, 0, 0, 0, 0, 0});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Each case should break one thing, or another check may answer first. Nineteen channels of 16
  // bits get 38 bytes, one whole frame, so the count alone is wrong.
  const std::vector<Case> cases = {
      {"empty", {}, "too short"},
      {"not RIFF", Bytes({"RIFX", "0000", "WAVE"}), "no RIFF/WAVE signature"},
      {"an AIFF file", Bytes({"FORM", "0000", "AIFF"}), "no RIFF/WAVE signature"},
      {"cut short", truncated, "claims 4 bytes, but only 1 follow"},
      {"data size lies", Wav({}, two, 0x7FFFFFF0), "claims 2147483632 bytes"},
      {"no data chunk", noData, "no 'data' chunk"},
      {"data before fmt", dataFirst, "comes before any 'fmt ' chunk"},
      {"short fmt", Wav({.fmtSize = 12}, two), "shorter than 16 bytes"},
      {"compressed", Wav({.code = 2}, two), "format code 2"},
      {"extensible, short", Wav({.code = 0xFFFE}, two), "of an extensible format is 16 bytes, not 40"},
      {"extensible, not a WAVE sub-format", Wav({.code = 0xFFFE, .fmtSize = 40}, two), "sub-format at byte 44"},
      {"no channels", Wav({.channels = 0}, two), "0 channels"},
      {"nineteen channels", Wav({.channels = 19}, std::vector<uint8_t>(38)), "19 channels"},
      // The limit is a number of frames; the message says how long the sound really is.
      {"20 s at 192 kHz", Wav({.rate = 192000}, std::vector<uint8_t>(192000 * 20 * 2)),
       "3840000 sample frames (20.0 s at 192000 Hz)"},
      {"rate zero", Wav({.rate = 0}, two), "sample rate 0"},
      {"rate huge", Wav({.rate = 4000000}, two), "sample rate 4000000"},
      {"12-bit", Wav({.bits = 12}, two), "12 bits per sample"},
      {"16-bit float", Wav({.code = 3, .bits = 16}, two), "16 bits per sample"},
      {"block align lies", Wav({.blockAlign = 0}, two), "block align 0"},
      {"no whole frame", Wav({.channels = 2}, {1, 2}), "no whole sample frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(ReadWav(c.bytes, &error));
    // Matches a part of the message, so its wording may change around the fault it names.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(Wav, ABrokenSoundFileIsAWarningNamingIt) {
  std::vector<std::string> warnings;
  // The sink writes to a local vector by reference, so it must be removed before this test
  // returns.
  const int sink = engine::Log::AddSink([&](const engine::LogRecord& r) {
    if (r.level == engine::LogLevel::Warning) warnings.emplace_back(r.message);
  });
  const std::vector<uint8_t> junk = {'R', 'I', 'F', 'F', 1, 2};
  EXPECT_EQ(engine::DecodeSound("resources/sounds/thud.wav", junk), nullptr);
  // Removed ahead of the assertion below, which leaves the function when it fails and would
  // otherwise keep a sink pointing at a dead vector.
  engine::Log::RemoveSink(sink);
  // Exactly one warning, and a stop here if not: the lines after it index the first element.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("'resources/sounds/thud.wav'"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("too short"), std::string::npos) << warnings[0];
}

}  // namespace
