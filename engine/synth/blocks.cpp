/*
 * Makes sound one sample at a time. Noise, Svf and Osc carry state between calls, so they must be
 * stepped once per sample, in order. Env and Glide depend only on their arguments.
 */
#include "engine/synth/blocks.h"

#include <algorithm>
#include <cmath>

#include "engine/synth/synth_math.h"

namespace engine::synth {

float Noise::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The top 24 bits fit a float exactly, so 1.0 is never reached.
  return float(state_ >> 8) / float(1u << 23) - 1.0f;
}

Svf::Out Svf::Step(float x, float cutoffHz, float q) {
  // The upper limit gives Tan at most 0.225 turns, short of its pole at 0.25.
  const float fc = std::clamp(cutoffHz, 20.0f, 0.45f * sampleRate_);
  if (fc != lastCutoff_) {
    lastCutoff_ = fc;
    g_ = Tan(0.5f * fc / sampleRate_);  // tan(pi fc / rate)
  }
  const float g = g_;
  const float k = 1.0f / q;
  const float a1 = 1.0f / (1.0f + g * (g + k));
  const float a2 = g * a1;
  const float a3 = g * a2;
  const float v3 = x - ic2_;
  const float v1 = a1 * ic1_ + a2 * v3;
  const float v2 = ic2_ + a2 * ic1_ + a3 * v3;
  ic1_ = 2.0f * v1 - ic1_;
  ic2_ = 2.0f * v2 - ic2_;
  return {v2, v1, x - k * v1 - v2};
}

float Osc::Step(float hz) {
  phase_ += hz * dt_;
  // floor also wraps a negative phase: -0.25 becomes 0.75.
  phase_ -= std::floor(phase_);
  return Sin(phase_);
}

float Env(float t, float attack, float decay) {
  if (t < 0.0f) return 0.0f;
  // A zero attack never gets to this division.
  if (t < attack) return t / attack;
  return Exp(-(t - attack) / decay);
}

float Glide(float a, float b, float t, float seconds) {
  const float u = std::clamp(t / seconds, 0.0f, 1.0f);
  // Equal times give equal ratios: 150 to 48 passes about 85 halfway. Both ends must be above
  // zero, as Pow gives 0 for a base that is not.
  return a * Pow(b / a, u);
}

}  // namespace engine::synth
