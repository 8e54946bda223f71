// The synthesis behind each kind of sound. Plain per-sample loops over a few building blocks
// (seeded noise, a state-variable filter, decaying sines) so that a reader can hear the sound by
// reading the code.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/audio/wav.h"
#include "engine/synth/blocks.h"
#include "engine/synth/synth_math.h"
#include "tools/soundgen/catalogue.h"

namespace soundgen {
namespace {

constexpr float kDt = 1.0f / kSampleRate;

using engine::synth::Env;
using engine::synth::Glide;
using engine::synth::Noise;
using engine::synth::Osc;
using engine::synth::Svf;
namespace math = engine::synth;

using Samples = std::vector<float>;

void Swish(const SoundSpec& s, Samples& out) {
  Noise noise(s.seed);
  Svf band, air;
  const float n = float(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const float u = float(i) / n;
    // The blade speeds up through the middle of the stroke: the pitch of the rush follows it.
    const float sweep = math::Sin(0.5f * math::Pow(u, 0.8f));
    const float centre = s.pitchHz + (s.pitchEndHz - s.pitchHz) * sweep;
    const float rise = math::Sin(0.5f * math::Pow(u, 0.6f));
    const float env = rise * rise;
    const float x = noise.Next();
    const float whoosh = band.Step(x, centre, 2.2f).band;
    const float hiss = air.Step(x, s.cutoffHz, 0.7f).high * 0.18f;
    out[i] = env * (whoosh + hiss * sweep);
  }
}

void Squish(const SoundSpec& s, Samples& out) {
  Noise noise(s.seed);
  Svf wet, crackle, body;
  Osc bloop;
  float click = 0.0f;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) * kDt;
    // The juicy tone: a quick downward glide, like a bubble bursting under the blade.
    const float tone = bloop.Step(Glide(s.pitchHz, s.pitchEndHz, t, 0.09f)) * Env(t, 0.003f, 0.045f);
    // Wet flesh: low-passed noise that gurgles (its level wobbles) as it fades.
    const float gurgle = 0.65f + 0.35f * math::Sin(31.0f * t + 0.63661977f * t * t);  // 4 t^2 radians
    const float flesh = wet.Step(noise.Next(), s.cutoffHz * (1.0f - 0.5f * std::min(t / 0.15f, 1.0f)), 1.4f).low;
    const float mush = flesh * gurgle * Env(t, 0.002f, 0.06f);
    // Crunch: sparse clicks in the first 40 ms, rung through a bright band.
    const float chance = s.crunch * 1000.0f * kDt * std::max(0.0f, 1.0f - t / 0.04f);
    if (noise.Unit() < chance) click = noise.Next();
    const float crunch = crackle.Step(click, s.cutoffHz * 1.6f, 3.0f).band;
    click *= 0.5f;
    const float thump = body.Step(tone, 900.0f, 0.7f).low;
    out[i] = (1.0f - s.noise) * thump + s.noise * mush * 2.0f + crunch * 0.8f;
  }
}

void Splash(const SoundSpec& s, Samples& out) {
  Noise noise(s.seed);
  Svf hiss;
  // Droplets: short rising sine chirps at random moments, thicker at the start.
  struct Drop {
    float at, hz, decay, level;
  };
  std::vector<Drop> drops;
  for (int d = 0; d < 22; ++d) {
    const float at = 0.28f * math::Pow(noise.Unit(), 1.8f);
    const float hz = s.pitchHz + (s.pitchEndHz - s.pitchHz) * noise.Unit();
    drops.push_back({at, hz, 0.012f + 0.02f * noise.Unit(), 0.4f + 0.6f * noise.Unit()});
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) * kDt;
    float sum = 0.0f;
    for (const Drop& d : drops) {
      const float age = t - d.at;
      if (age < 0.0f || age > 8.0f * d.decay) continue;
      // A bubble's pitch rises as it closes: d.hz x (1 + 3 x age).
      sum += d.level * math::Sin(d.hz * age + 1.5f * d.hz * age * age) * Env(age, 0.001f, d.decay);
    }
    const float spray = hiss.Step(noise.Next(), s.cutoffHz, 0.9f).band * Env(t, 0.004f, 0.09f);
    out[i] = (1.0f - s.noise) * sum * 0.5f + s.noise * spray * 2.0f;
  }
}

void Thud(const SoundSpec& s, Samples& out) {
  Noise noise(s.seed);
  Svf knock;
  Osc low, mode1, mode2;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) * kDt;
    const float fundamental = low.Step(Glide(s.pitchHz, s.pitchEndHz, t, 0.12f)) * Env(t, 0.002f, 0.085f);
    // Wood: a couple of inharmonic modes that die much faster than the fundamental.
    const float wood = 0.45f * mode1.Step(s.pitchHz * 2.76f) * Env(t, 0.001f, 0.03f) +
                       0.25f * mode2.Step(s.pitchHz * 5.4f) * Env(t, 0.001f, 0.018f);
    const float hit = knock.Step(noise.Next(), s.cutoffHz, 0.8f).low * Env(t, 0.0005f, 0.012f);
    out[i] = (1.0f - s.noise) * (fundamental + wood) + s.noise * hit * 3.0f;
  }
}

void Clang(const SoundSpec& s, Samples& out) {
  Noise noise(s.seed);
  Svf click;
  // A thick steel plate's partials (ratios from its bending modes), each with a twin 1.3 Hz off,
  // whose beating gives the shimmer of struck metal.
  constexpr float kRatio[] = {1.0f, 2.32f, 4.25f, 6.63f, 9.38f};
  constexpr float kLevel[] = {1.0f, 0.8f, 0.55f, 0.35f, 0.22f};
  constexpr float kDecay[] = {0.38f, 0.30f, 0.2f, 0.12f, 0.07f};
  Osc osc[5], twin[5];
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) * kDt;
    float ring = 0.0f;
    for (int p = 0; p < 5; ++p) {
      const float hz = s.pitchHz * kRatio[p];
      ring += kLevel[p] * (osc[p].Step(hz) + 0.6f * twin[p].Step(hz + 1.3f)) * Env(t, 0.0008f, kDecay[p]);
    }
    const float strike = click.Step(noise.Next(), s.cutoffHz, 0.7f).high * Env(t, 0.0003f, 0.006f);
    out[i] = (1.0f - s.noise) * ring + s.noise * strike * 4.0f;
  }
}

// A bell-like note: a few partials, the upper ones dying first.
float Bell(Osc* osc, float hz, float age) {
  if (age < 0.0f) return 0.0f;
  return osc[0].Step(hz) * Env(age, 0.002f, 0.35f) + 0.5f * osc[1].Step(hz * 2.0f) * Env(age, 0.002f, 0.18f) +
         0.25f * osc[2].Step(hz * 3.01f) * Env(age, 0.001f, 0.09f) +
         0.12f * osc[3].Step(hz * 4.17f) * Env(age, 0.001f, 0.05f);
}

void Chime(const SoundSpec& s, Samples& out) {
  Osc first[4], second[4];
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) * kDt;
    out[i] = Bell(first, s.pitchHz, t) + Bell(second, s.pitchEndHz, t - 0.11f);
  }
}

// A soft square-ish voice: odd harmonics falling off fast, an octave sine beneath.
float Voice(Osc* osc, float hz, float age, float decay) {
  if (age < 0.0f) return 0.0f;
  const float env = Env(age, 0.006f, decay);
  return env * (osc[0].Step(hz) + 0.3f * osc[1].Step(hz * 3.0f) + 0.1f * osc[2].Step(hz * 5.0f) +
                0.35f * osc[3].Step(hz * 0.5f));
}

void Jingle(const SoundSpec& s, Samples& out) {
  // Root, major third, fifth, octave; then the last three held together.
  constexpr float kSemis[] = {0, 4, 7, 12, 4, 7, 12};
  constexpr float kAt[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.45f, 0.45f, 0.45f};
  constexpr float kDecay[] = {0.12f, 0.12f, 0.12f, 0.2f, 0.35f, 0.35f, 0.45f};
  Osc osc[7][4];
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) * kDt;
    float sum = 0.0f;
    for (int n = 0; n < 7; ++n)
      sum += Voice(osc[n], s.pitchHz * math::Pow(2.0f, kSemis[n] / 12.0f), t - kAt[n], kDecay[n]);
    out[i] = sum;
  }
}

void Tap(const SoundSpec& s, Samples& out) {
  Noise noise(s.seed);
  Svf tick;
  Osc osc;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) * kDt;
    const float tone = osc.Step(Glide(s.pitchHz, s.pitchEndHz, t, 0.02f)) * Env(t, 0.001f, 0.011f);
    const float click = tick.Step(noise.Next(), s.cutoffHz, 0.8f).band * Env(t, 0.0003f, 0.003f);
    out[i] = (1.0f - s.noise) * tone + s.noise * click * 3.0f;
  }
}

// Fades both ends (2 ms in, 10 ms out) so no sound starts or stops with a click, then scales the
// loudest sample to its table entry's peak (after the fades, which may have trimmed a click's first peak).
void Finish(const SoundSpec& s, Samples& out) {
  const size_t in = size_t(0.002f * kSampleRate), fade = size_t(0.010f * kSampleRate);
  for (size_t i = 0; i < out.size(); ++i) {
    if (i < in) out[i] *= float(i) / float(in);
    if (out.size() - i <= fade) out[i] *= float(out.size() - i - 1) / float(fade);
  }
  float peak = 0.0f;
  for (float x : out) peak = std::max(peak, std::fabs(x));
  const float scale = peak > 0.0f ? s.peak / peak : 0.0f;
  for (float& x : out) x *= scale;
}

}  // namespace

std::vector<float> Synthesize(const SoundSpec& spec) {
  Samples out(static_cast<size_t>(spec.seconds * kSampleRate), 0.0f);
  switch (spec.kind) {
    case Kind::Swish: Swish(spec, out); break;
    case Kind::Squish: Squish(spec, out); break;
    case Kind::Splash: Splash(spec, out); break;
    case Kind::Thud: Thud(spec, out); break;
    case Kind::Clang: Clang(spec, out); break;
    case Kind::Chime: Chime(spec, out); break;
    case Kind::Jingle: Jingle(spec, out); break;
    case Kind::Tap: Tap(spec, out); break;
  }
  Finish(spec, out);
  return out;
}

std::vector<uint8_t> RenderWav(const SoundSpec& spec) {
  const std::vector<float> samples = Synthesize(spec);
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lrint(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  return engine::EncodeWav16(pcm, 1, kSampleRate);
}

}  // namespace soundgen
