#include "engine/audio/audio_recorder.h"

#include <algorithm>
#include <bit>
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
  // The header is written again with the real sizes at Close.
  const auto header = Wav16Header(0, Mixer::kChannels, Mixer::kSampleRate);
  r->failed_ = std::fwrite(header.data(), 1, header.size(), r->file_) != header.size();
  return r;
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
}

bool AudioRecorder::Close(std::string* error) {
  if (!file_) return !failed_;
  // WAV sizes are 32-bit: a run longer than about six hours at 48 kHz cannot be described.
  const uint64_t limit = (0xFFFFFFFFull - 36) / (Mixer::kChannels * 2);
  if (written_ > limit) failed_ = true;
  const auto header = Wav16Header(static_cast<uint32_t>(std::min(written_, limit)), Mixer::kChannels,
                                  Mixer::kSampleRate);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file_) != header.size())
    failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_ && error) *error = "cannot write the audio file '" + path_ + "' whole";
  return !failed_;
}

}  // namespace engine
