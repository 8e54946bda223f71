#include "engine/audio/audio_recorder.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "engine/audio/wav.h"

namespace engine {

// Samples go to the file as they lie in memory; WAV is little-endian, as are our targets.
static_assert(std::endian::native == std::endian::little);

std::unique_ptr<AudioRecorder> AudioRecorder::Open(const std::string& path, Mixer& mixer, double fps,
                                                   std::string* error) {
  std::unique_ptr<AudioRecorder> r(new AudioRecorder(mixer, fps > 0 ? fps : 60.0));
  r->path_ = path;
  r->file_ = std::fopen(path.c_str(), "wb");
  if (!r->file_) {
    if (error) *error = "cannot write the audio file '" + path + "'";
    return nullptr;
  }
  // The header's sizes follow the samples as they are written (see WriteHeader), and are final at Close.
  const auto header = Wav16Header(0, Mixer::kChannels, Mixer::kSampleRate);
  r->failed_ = std::fwrite(header.data(), 1, header.size(), r->file_) != header.size();
  r->headerAt_ = std::chrono::steady_clock::now();
  return r;
}

// WAV sizes are 32-bit: a run longer than about six hours at 48 kHz cannot be described.
constexpr uint64_t kMaxWavFrames = (0xFFFFFFFFull - 36) / (Mixer::kChannels * 2);

// The samples so far reach the file first, then the header that counts them: a run killed at any
// moment leaves a file that plays up to the last update.
void AudioRecorder::WriteHeader() {
  const auto header = Wav16Header(static_cast<uint32_t>(std::min(written_, kMaxWavFrames)), Mixer::kChannels,
                                  Mixer::kSampleRate);
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0)
    failed_ = true;
  headerFrames_ = written_;
  headerAt_ = std::chrono::steady_clock::now();
}

AudioRecorder::~AudioRecorder() {
  Close(nullptr);
}

void AudioRecorder::EndFrame(uint64_t frame) {
  if (!file_) return;
  const auto due = static_cast<uint64_t>(std::llround(double(frame) / fps_ * Mixer::kSampleRate));
  while (written_ < due) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(due - written_, Mixer::kDeviceFrames));
    mixer_.Mix(block_.data(), n);
    const size_t count = size_t(n) * Mixer::kChannels;
    if (std::fwrite(block_.data(), sizeof(int16_t), count, file_) != count) failed_ = true;
    written_ += n;
  }
  // At least once a second, of the run's sound or of the clock on the wall, whichever is first.
  if (written_ - headerFrames_ >= uint64_t(Mixer::kSampleRate) ||
      std::chrono::steady_clock::now() - headerAt_ >= std::chrono::seconds(1)) {
    WriteHeader();
    if (std::fseek(file_, 0, SEEK_END) != 0) failed_ = true;
  }
}

bool AudioRecorder::Close(std::string* error) {
  if (!file_) return !failed_;
  if (written_ > kMaxWavFrames) failed_ = true;
  WriteHeader();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_ && error) *error = "cannot write the audio file '" + path_ + "' whole";
  return !failed_;
}

}  // namespace engine
