#pragma once
// The headless writer of --audio-out: after each frame it asks the mixer for the sample frames
// that frame covers in game time and appends them to a 16-bit stereo 48 kHz WAV file. Frame n
// of a run at F fps ends at round(n / F x 48000) sample frames, so an N-frame run gives exactly
// that many and the bytes depend on nothing but the run. The header's sizes are brought up to
// date at least once a second as the file grows, so a run that is killed leaves a file that plays.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/audio/mixer.h"

namespace engine {

class AudioRecorder {
 public:
  // Null with `error` set when the file cannot be made.
  static std::unique_ptr<AudioRecorder> Open(const std::string& path, Mixer& mixer, double fps, std::string* error);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Mixes and writes up to the end of frame `frame` (frames count from 1).
  void EndFrame(uint64_t frame);
  // Completes the header; false with `error` set when the file could not be written whole.
  bool Close(std::string* error);
  uint64_t framesWritten() const { return written_; }

 private:
  AudioRecorder(Mixer& mixer, double fps) : mixer_(mixer), fps_(fps) {}
  void WriteHeader();  // the sizes of what is written so far

  Mixer& mixer_;
  double fps_;
  std::string path_;
  std::FILE* file_ = nullptr;
  uint64_t written_ = 0;  // sample frames so far
  bool failed_ = false;   // a write fell short
  uint64_t headerFrames_ = 0;  // the sample frames the header on disk counts
  std::chrono::steady_clock::time_point headerAt_;  // when it was written
  std::array<int16_t, Mixer::kDeviceFrames * Mixer::kChannels> block_{};
};

}  // namespace engine
