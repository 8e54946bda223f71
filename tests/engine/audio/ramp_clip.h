// A clip whose every sample says where it is in the clip, for the music tests of the mixer.
#pragma once

#include <cstddef>

#include "engine/audio/wav.h"

namespace testing_support {

// A ramp 0, 1/n, 2/n, ...: where the music is in its loop reads straight off a sample.
inline engine::SoundClip Ramp(size_t frames, int rate) {
  engine::SoundClip c;
  c.sampleRate = rate;
  for (size_t i = 0; i < frames; ++i) c.samples.push_back(float(i) / float(frames) * 0.5f);
  return c;
}

}  // namespace testing_support
