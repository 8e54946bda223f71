#include "tools/soundgen/catalogue.h"

namespace soundgen {

// Loudness (peak) is set against the swish, heard ten times a second while the knife is held: it
// must stay in the background, while a hit on iron must cut through everything.
const std::vector<SoundSpec>& Catalogue() {
  static const std::vector<SoundSpec> table = {
      // name            kind          seed  seconds peak  pitchHz endHz  cutoffHz noise crunch
      {"swish",          Kind::Swish,  11,   0.13f,  0.30f, 500,   2600,  6000,    1.0f, 0.0f},
      // Fruit: firmer flesh is brighter and crunchier, soft flesh duller and lower.
      {"squish_apple",   Kind::Squish, 21,   0.22f,  0.55f, 380,   150,   3200,    0.75f, 0.60f},
      {"squish_lime",    Kind::Squish, 22,   0.20f,  0.55f, 470,   200,   4200,    0.85f, 0.35f},
      {"squish_pepper",  Kind::Squish, 23,   0.20f,  0.55f, 300,   170,   2200,    0.60f, 0.90f},
      {"squish_banana",  Kind::Squish, 24,   0.25f,  0.55f, 220,   90,    1100,    0.70f, 0.05f},
      {"squish_orange",  Kind::Squish, 25,   0.26f,  0.55f, 330,   120,   2600,    0.95f, 0.25f},
      {"splash",         Kind::Splash, 31,   0.40f,  0.32f, 1200,  3600,  5000,    0.45f, 0.0f},
      {"thud",           Kind::Thud,   41,   0.30f,  0.80f, 120,   78,    1400,    0.35f, 0.0f},
      {"clang",          Kind::Clang,  42,   1.10f,  0.62f, 523,   0,     7000,    0.25f, 0.0f},
      {"gate",           Kind::Chime,  51,   0.80f,  0.50f, 1046.5f, 1568, 0,      0.0f, 0.0f},
      {"jingle",         Kind::Jingle, 52,   1.30f,  0.50f, 523.25f, 0,    0,      0.0f, 0.0f},
      {"tap",            Kind::Tap,    61,   0.06f,  0.40f, 1500,  900,   5000,    0.30f, 0.0f},
  };
  return table;
}

}  // namespace soundgen
