#pragma once
// The game's sounds: every sound's synthesis parameters in one table, and the generator that turns
// a row into a WAV file. The output depends only on the code and the table (each sound draws its
// noise from its own seed), so the same bytes come out on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace soundgen {

constexpr int kSampleRate = 24000;  // mono 16-bit: game effects need nothing above 12 kHz

enum class Kind {
  Swish,   // band-passed noise whose centre sweeps up and back: the knife through the air
  Squish,  // a falling "bloop", wet low-passed noise and a few crunchy clicks: a piece cut loose
  Splash,  // a spray of bubble-like droplets over a hiss: the juice
  Thud,    // a dull low knock with short wooden modes: the knife on the board
  Clang,   // inharmonic plate partials ringing long, slightly detuned: the knife on iron
  Chime,   // two bell notes, pitchHz then pitchEndHz: the finish gate
  Jingle,  // a rising major arpeggio on pitchHz ending in a held chord: level complete
  Tap,     // a short falling click: a button
};

struct SoundSpec {
  std::string name;  // file "NAME.wav"; the game plays it by this name
  Kind kind;
  uint32_t seed;     // of the sound's own noise
  float seconds;     // length of the file
  float peak;        // the loudest sample, 0..1: the sounds' loudness against each other
  float pitchHz;     // the main tone (start of a glide; the sweep's low end for a swish)
  float pitchEndHz;  // end of the glide (the sweep's high end; the second note of a chime)
  float cutoffHz;    // brightness of the noise part
  float noise;       // noise against tone, 0..1
  float crunch;      // clicks per millisecond at the start of a squish
};

// Every sound: the fixed ones and a squish for each row of the fruit table at `fruitTable`
// ("squish_" + Model, pitched at its SquishPitch). Throws std::runtime_error when the table
// cannot be read.
std::vector<SoundSpec> Catalogue(const std::filesystem::path& fruitTable);

// Mono samples of one sound, peak-normalised, with short fades at both ends.
std::vector<float> Synthesize(const SoundSpec& spec);
// The sound as a complete 16-bit mono WAV file.
std::vector<uint8_t> RenderWav(const SoundSpec& spec);

}  // namespace soundgen
