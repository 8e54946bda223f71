// Sound files (WAV): read; a clip the reader takes has whole frames of samples in [-1, 1].
#include <cmath>

#include "engine/audio/wav.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto clip = engine::ReadWav(std::span<const uint8_t>(data, size), &error);
  if (!clip) return 0;
  if (clip->channels < 1 || clip->channels > 2 || clip->frames() < 1 ||
      clip->samples.size() % static_cast<size_t>(clip->channels) != 0)
    __builtin_trap();
  for (float s : clip->samples)
    if (!(std::fabs(s) <= 1.0f)) __builtin_trap();
  return 0;
}
