#include "engine/synth/music.h"

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <string>

#include "engine/synth/blocks.h"
#include "engine/synth/synth_math.h"

namespace engine::synth {
namespace {

// A sine table, read with linear interpolation: a minute of several voices is millions of
// oscillator steps, too many for the polynomial sine at start-up.
class SineTable {
 public:
  static constexpr int kSize = 4096;
  SineTable() {
    for (int i = 0; i <= kSize; ++i) v_[size_t(i)] = Sin(float(i) / float(kSize));
  }
  float At(float phase) const {  // phase in turns, [0, 1)
    const float x = phase * float(kSize);
    const int i = std::min(int(x), kSize - 1);
    const float f = x - float(i);
    return v_[size_t(i)] + (v_[size_t(i) + 1] - v_[size_t(i)]) * f;
  }

 private:
  std::array<float, kSize + 1> v_{};
};

const SineTable& Table() {
  static const SineTable table;
  return table;
}

// One table oscillator at a fixed frequency.
struct Tone {
  float step;  // turns per sample
  float phase = 0.0f;
  const SineTable* table = &Table();
  float Next() {
    const float s = table->At(phase);
    phase += step;
    if (phase >= 1.0f) phase -= 1.0f;  // a step is below a turn
    return s;
  }
};

struct Note {
  int64_t start = 0;        // in samples from the loop's start
  double seconds = 0.0;     // how long it is held
  std::vector<float> hz;    // pitches (empty for drums)
  float velocity = 1.0f;
};

// attack: linear rise; then exponential fall (time constant `decay`) while held; after the
// note is let go a linear release over `release` seconds. A multiplier per sample stands in for
// the exponential: exact arithmetic, and no Exp per sample.
struct Shape {
  float attack, decay, release;
};

// One note's samples at unit gain: held for `seconds`, then released.
template <class Voice>
void Play(std::vector<float>& out, double seconds, int rate, Shape shape, float gain, Voice&& voice) {
  const size_t held = size_t(seconds * rate);
  const size_t attack = std::max<size_t>(1, size_t(shape.attack * float(rate)));
  const size_t release = std::max<size_t>(1, size_t(shape.release * float(rate)));
  const float fall = Exp(-1.0f / (shape.decay * float(rate)));
  if (out.size() < held + release) out.resize(held + release, 0.0f);
  float level = 1.0f;
  for (size_t i = 0; i < held + release; ++i) {
    float env = i < attack ? float(i) / float(attack) : level;
    if (i >= attack) level *= fall;
    if (i >= held) env *= 1.0f - float(i - held) / float(release);
    out[i] += gain * env * voice();
  }
}

float Hz(int midi) {
  return 440.0f * Pow(2.0f, float(midi - 69) / 12.0f);
}

int ParseNote(std::string_view token) {
  static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (token.size() < 2 || token[0] < 'A' || token[0] > 'G') return -1;
  int semitone = kSemitone[token[0] - 'A'];
  size_t i = 1;
  if (token[i] == '#') ++semitone, ++i;
  else if (token[i] == 'b') --semitone, ++i;
  if (i + 1 != token.size() || token[i] < '0' || token[i] > '8') return -1;
  return 12 * (token[i] - '0' + 1) + semitone;
}

bool IsDrum(Instrument i) {
  return i == Instrument::Kick || i == Instrument::Snare || i == Instrument::Hat;
}

std::vector<std::string_view> Tokens(std::string_view phrase) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < phrase.size()) {
    while (i < phrase.size() && phrase[i] == ' ') ++i;
    const size_t begin = i;
    while (i < phrase.size() && phrase[i] != ' ') ++i;
    if (i > begin) out.push_back(phrase.substr(begin, i - begin));
  }
  return out;
}

std::vector<char> Bars(std::string_view arrangement) {
  std::vector<char> bars;
  for (char c : arrangement)
    if (c != ' ') bars.push_back(c);
  return bars;
}

// The notes of one track, with their lengths in steps resolved.
std::vector<Note> Notes(const MusicTrack& track, size_t trackIndex, double stepSeconds, int rate) {
  const std::string where = "music track " + std::to_string(trackIndex + 1);
  std::vector<Note> notes;
  bool holding = false;
  const std::vector<char> bars = Bars(track.arrangement);
  for (size_t bar = 0; bar < bars.size(); ++bar) {
    const char c = bars[bar];
    const std::string at = where + ", bar " + std::to_string(bar + 1);
    if (c == '_') {
      holding = false;
      continue;
    }
    const size_t phrase = size_t(c - '0');
    if (c < '0' || c > '9' || phrase >= track.phrases.size())
      throw MusicError(at + ": no phrase '" + std::string(1, c) + "'");
    const std::vector<std::string_view> tokens = Tokens(track.phrases[phrase]);
    if (tokens.size() != 16)
      throw MusicError(at + ": a bar has 16 steps, phrase " + std::to_string(phrase) + " has " +
                       std::to_string(tokens.size()));
    for (size_t s = 0; s < 16; ++s) {
      const std::string_view token = tokens[s];
      const int64_t step = int64_t(bar * 16 + s);
      if (token == "-") {
        if (holding) notes.back().seconds += stepSeconds;
        continue;
      }
      holding = false;
      if (token == ".") continue;
      Note note;
      note.start = int64_t(std::llround(double(step) * stepSeconds * rate));
      note.seconds = stepSeconds;
      if (IsDrum(track.instrument)) {
        if (token != "x" && token != "X") throw MusicError(at + ": a drum plays \"x\" or \"X\", not '" + std::string(token) + "'");
        note.velocity = token == "X" ? 1.0f : 0.6f;
      } else {
        size_t begin = 0;
        while (begin <= token.size()) {
          const size_t plus = std::min(token.find('+', begin), token.size());
          const int midi = ParseNote(token.substr(begin, plus - begin));
          if (midi < 0) throw MusicError(at + ": '" + std::string(token) + "' is not a note");
          note.hz.push_back(Hz(midi));
          begin = plus + 1;
        }
      }
      notes.push_back(std::move(note));
      holding = true;
    }
  }
  return notes;
}

// A note's sound at unit level. Every note starts its oscillators at phase 0, so the sound
// depends only on the instrument, the pitches and how long it is held: each such note is made
// once and added wherever it plays.
std::vector<float> Render(Instrument instrument, const std::vector<float>& hzs, double seconds, int rate) {
  const float r = float(rate);
  std::vector<float> out;
  switch (instrument) {
    case Instrument::Bass: {
      Tone a{hzs[0] / r}, b{2.0f * hzs[0] / r};
      Play(out, seconds, rate, {0.006f, 0.6f, 0.04f}, 1.0f, [&] { return a.Next() + 0.22f * b.Next(); });
      break;
    }
    case Instrument::Keys:
      for (float hz : hzs) {
        Tone a{hz / r}, b{hz * 1.0035f / r}, c{2.0f * hz / r};
        Play(out, seconds, rate, {0.015f, 0.9f, 0.18f}, 1.0f / float(hzs.size()),
             [&] { return 0.5f * (a.Next() + b.Next()) + 0.15f * c.Next(); });
      }
      break;
    case Instrument::Lead: {
      Tone a{hzs[0] / r}, b{2.0f * hzs[0] / r}, c{3.0f * hzs[0] / r};
      Play(out, seconds, rate, {0.003f, 0.22f, 0.06f}, 1.0f,
           [&] { return a.Next() + 0.3f * b.Next() + 0.08f * c.Next(); });
      break;
    }
    case Instrument::Kick: {
      Osc osc(rate);
      int i = 0;
      Play(out, 0.16, rate, {0.002f, 0.09f, 0.05f}, 1.0f,
           [&] { return osc.Step(Glide(150.0f, 48.0f, float(i++) / r, 0.07f)); });
      break;
    }
    case Instrument::Snare: {
      Noise noise(7);
      Svf band(rate);
      Tone body{190.0f / r};
      int i = 0;
      Play(out, 0.1, rate, {0.001f, 0.05f, 0.05f}, 1.0f, [&] {
        const float t = float(i++) / r;
        return band.Step(noise.Next(), 2200.0f, 0.9f).band * 1.6f + 0.5f * body.Next() * Exp(-t / 0.03f);
      });
      break;
    }
    case Instrument::Hat: {
      Noise noise(9);
      Svf high(rate);
      Play(out, 0.02, rate, {0.0005f, 0.02f, 0.03f}, 1.0f, [&] { return high.Step(noise.Next(), 7500.0f, 0.8f).high; });
      break;
    }
  }
  return out;
}

// Adds `sound` x gain into the loop from `at` on, wrapping at its end.
void AddInto(std::vector<float>& loop, int64_t at, const std::vector<float>& sound, float gain) {
  const int64_t n = int64_t(loop.size());
  size_t i = size_t(((at % n) + n) % n);
  for (float x : sound) {
    loop[i] += gain * x;
    if (++i == loop.size()) i = 0;
  }
}

}  // namespace

double LoopSeconds(const MusicPattern& pattern) {
  size_t bars = 0;
  for (const MusicTrack& t : pattern.tracks) bars = std::max(bars, Bars(t.arrangement).size());
  return pattern.bpm > 0.0f ? double(bars) * 4.0 * 60.0 / double(pattern.bpm) : 0.0;
}

void CheckMusic(const MusicPattern& pattern, int sampleRate) {
  if (!(pattern.bpm >= 30.0f && pattern.bpm <= 300.0f)) throw MusicError("music tempo must be 30..300 bpm");
  if (std::llround(LoopSeconds(pattern) * sampleRate) <= 0) throw MusicError("music pattern has no bars");
  const double stepSeconds = 15.0 / double(pattern.bpm);
  for (size_t t = 0; t < pattern.tracks.size(); ++t) Notes(pattern.tracks[t], t, stepSeconds, sampleRate);
}

std::vector<float> RenderMusic(const MusicPattern& pattern, int sampleRate, float peak) {
  if (!(pattern.bpm >= 30.0f && pattern.bpm <= 300.0f)) throw MusicError("music tempo must be 30..300 bpm");
  const double stepSeconds = 15.0 / double(pattern.bpm);
  const size_t frames = size_t(std::llround(LoopSeconds(pattern) * sampleRate));
  if (frames == 0) throw MusicError("music pattern has no bars");
  std::vector<float> loop(frames, 0.0f);
  for (size_t t = 0; t < pattern.tracks.size(); ++t) {
    const MusicTrack& track = pattern.tracks[t];
    std::map<std::pair<std::vector<float>, int64_t>, std::vector<float>> made;  // by pitches and held samples
    for (const Note& note : Notes(track, t, stepSeconds, sampleRate)) {
      const int64_t held = IsDrum(track.instrument) ? 0 : int64_t(note.seconds * sampleRate);
      auto [it, fresh] = made.try_emplace({note.hz, held});
      if (fresh) it->second = Render(track.instrument, note.hz, note.seconds, sampleRate);
      const float gain = track.level * note.velocity;
      if (track.instrument == Instrument::Lead) {
        // The echo: the same note three sixteenths later, twice, each quieter.
        const float echo[] = {1.0f, 0.32f, 0.1f};
        for (int e = 0; e < 3; ++e)
          AddInto(loop, note.start + int64_t(std::llround(3.0 * e * stepSeconds * sampleRate)), it->second,
                  gain * echo[e]);
      } else {
        AddInto(loop, note.start, it->second, gain);
      }
    }
  }
  float loudest = 0.0f;
  for (float x : loop) loudest = std::max(loudest, std::fabs(x));
  const float scale = loudest > 0.0f ? peak / loudest : 0.0f;
  for (float& x : loop) x *= scale;
  return loop;
}

}  // namespace engine::synth
