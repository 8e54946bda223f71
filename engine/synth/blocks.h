#pragma once
// The building blocks of the game's generated sounds: seeded noise, a filter, oscillators and
// envelopes. Out of line, so their arithmetic is compiled the one exact way whatever includes
// them (see CMakeLists.txt); the same seed and parameters give the same samples everywhere.
#include <cstdint>

namespace engine::synth {

constexpr int kDefaultRate = 24000;  // the game's generated sounds: nothing above 12 kHz is needed

// xorshift32: the same sequence from the same seed on every machine.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed * 2654435761u : 1u) {}
  float Next();                                    // uniform in [-1, 1)
  float Unit() { return 0.5f * (Next() + 1.0f); }  // [0, 1)

 private:
  uint32_t state_;
};

// Topology-preserving state-variable filter: stable under a cutoff that moves every sample.
class Svf {
 public:
  struct Out {
    float low, band, high;
  };
  explicit Svf(int sampleRate = kDefaultRate) : sampleRate_(float(sampleRate)) {}
  Out Step(float x, float cutoffHz, float q);

 private:
  float sampleRate_;
  float ic1_ = 0.0f, ic2_ = 0.0f;
  float lastCutoff_ = -1.0f, g_ = 0.0f;  // the cutoff's tangent, made again only when it moves
};

// A sine whose frequency may change every sample: the phase is integrated in turns, so glides
// are smooth.
class Osc {
 public:
  explicit Osc(int sampleRate = kDefaultRate) : dt_(1.0f / float(sampleRate)) {}
  float Step(float hz);

 private:
  float dt_;
  float phase_ = 0.0f;
};

// Linear rise over `attack` seconds, then exponential fall with time constant `decay`.
float Env(float t, float attack, float decay);
// Exponential glide from a to b over `seconds`, then held at b.
float Glide(float a, float b, float t, float seconds);

}  // namespace engine::synth
