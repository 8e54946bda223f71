#pragma once
// A small tracker: a loop written as bars of sixteenth-note steps, played by a few synthesised
// instruments into one mono clip. The pattern is a few hundred bytes of text, so a minute of
// music costs the package nothing; it is rendered once, the same samples on every machine.
//
// A phrase is one bar: 16 tokens separated by spaces, one per step:
//   "."     a rest: the note before is let go (it fades out over its instrument's release)
//   "-"     the note before is held through this step (also across a bar line)
//   "A3"    a note: letter, optional '#' or 'b', octave (A4 = 440 Hz); "A3+C4+E4" a chord
//   "x"     a drum hit (drum instruments); "X" a louder one
// A track plays its phrases in the order of `arrangement`: one character per bar, a digit
// naming a phrase or "_" for a silent bar; spaces are ignored. A note still sounding at the end
// of the loop carries over into its beginning, so the loop has no seam.
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace engine::synth {

enum class Instrument : uint8_t {
  Bass,   // round low notes with a little second harmonic
  Keys,   // soft electric-piano chords, slightly detuned
  Lead,   // a plucked bell-like melody with two echoes
  Kick,   // a short falling thump
  Snare,  // band-passed noise over a short tone
  Hat,    // a tick of bright noise
};

struct MusicTrack {
  Instrument instrument;
  float level;                            // against the other tracks, before the loop is normalised
  std::vector<std::string_view> phrases;  // one bar each
  std::string_view arrangement;           // phrase per bar
};

struct MusicPattern {
  float bpm;  // quarter notes a minute; a step is a sixteenth
  std::vector<MusicTrack> tracks;
};

struct MusicError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Seconds of one loop: bars (the longest arrangement) x 4 beats.
double LoopSeconds(const MusicPattern& pattern);
// Throws the MusicError RenderMusic would for this pattern, without rendering it: a pattern can
// be checked where its errors are reported and rendered elsewhere.
void CheckMusic(const MusicPattern& pattern, int sampleRate);
// The loop as mono samples at `sampleRate`, its loudest sample at `peak`. Throws MusicError
// naming the track, bar and token of a pattern it cannot read.
std::vector<float> RenderMusic(const MusicPattern& pattern, int sampleRate, float peak);

}  // namespace engine::synth
