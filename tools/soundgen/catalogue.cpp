#include "tools/soundgen/catalogue.h"

#include "tools/fruit/fruit_table.h"

namespace soundgen {
namespace {

// Fruit: firmer flesh is brighter and crunchier, soft flesh duller and lower. The squish's pitch
// is the fruit table's; the rest of its voice by model, and for a model not listed here a plain
// squish that follows its pitch.
struct SquishVoice {
  const char* model;
  float seconds, endHz, cutoffHz, noise, crunch;
};
constexpr SquishVoice kVoices[] = {
    // model     seconds endHz cutoffHz noise  crunch
    {"apple",    0.22f,  150,  3200,    0.75f, 0.60f},
    {"lime",     0.20f,  200,  4200,    0.85f, 0.35f},
    {"pepper",   0.20f,  170,  2200,    0.60f, 0.90f},
    {"banana",   0.25f,  90,   1100,    0.70f, 0.05f},
    {"orange",   0.26f,  120,  2600,    0.95f, 0.25f},
};

SoundSpec Squish(const fruit_table::Kind& kind) {
  SquishVoice voice{nullptr, 0.22f, kind.squishPitch * 0.42f, kind.squishPitch * 8.0f, 0.8f, 0.4f};
  for (const SquishVoice& v : kVoices)
    if (kind.model == v.model) voice = v;
  return {"squish_" + kind.model, Kind::Squish, 20u + static_cast<uint32_t>(kind.fruitId), voice.seconds, 0.55f,
          kind.squishPitch, voice.endHz, voice.cutoffHz, voice.noise, voice.crunch};
}

}  // namespace

// Loudness (peak) is set against the swish, heard ten times a second while the knife is held: it
// must stay in the background, while a hit on iron must cut through everything.
std::vector<SoundSpec> Catalogue(const std::filesystem::path& fruitTable) {
  std::vector<SoundSpec> table = {
      // name            kind          seed  seconds peak  pitchHz endHz  cutoffHz noise crunch
      {"swish",          Kind::Swish,  11,   0.13f,  0.30f, 500,   2600,  6000,    1.0f, 0.0f},
  };
  for (const fruit_table::Kind& kind : fruit_table::Read(fruitTable)) table.push_back(Squish(kind));
  const SoundSpec rest[] = {
      {"splash",         Kind::Splash, 31,   0.40f,  0.32f, 1200,  3600,  5000,    0.45f, 0.0f},
      {"thud",           Kind::Thud,   41,   0.30f,  0.80f, 120,   78,    1400,    0.35f, 0.0f},
      {"clang",          Kind::Clang,  42,   1.10f,  0.62f, 523,   0,     7000,    0.25f, 0.0f},
      {"gate",           Kind::Chime,  51,   0.80f,  0.50f, 1046.5f, 1568, 0,      0.0f, 0.0f},
      {"jingle",         Kind::Jingle, 52,   1.30f,  0.50f, 523.25f, 0,    0,      0.0f, 0.0f},
      {"tap",            Kind::Tap,    61,   0.06f,  0.40f, 1500,  900,   5000,    0.30f, 0.0f},
      // A star of the result page filling: a short bright bell over a fifth, played a step higher
      // for each star.
      {"star",           Kind::Chime,  53,   0.45f,  0.42f, 1318.5f, 1975.5f, 0,    0.0f, 0.0f},
  };
  table.insert(table.end(), std::begin(rest), std::end(rest));
  return table;
}

}  // namespace soundgen
