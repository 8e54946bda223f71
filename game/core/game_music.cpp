#include "game/core/game_music.h"

#include <memory>

#include "engine/log/log.h"

namespace game {
namespace {

using engine::synth::Instrument;

constexpr int kMusicRate = 24000;  // mono: the music has nothing above 12 kHz worth the bytes
constexpr float kMusicPeak = 0.5f;

}  // namespace

// A minor, four chords (Am F C G) over 16 bars at 112 bpm: bass and keys from the start, the
// beat filling in at bar 5, the melody on bars 5-8 and 13-16 with a turn on its last phrase.
const engine::synth::MusicPattern& GameMusicPattern() {
  static const engine::synth::MusicPattern pattern{
      112.0f,
      {
          {Instrument::Bass, 0.9f,
           {"A1 - - . A2 . A1 - . . A1 - E2 - G2 .",
            "F1 - - . F2 . F1 - . . F1 - C2 - E2 .",
            "C2 - - . C3 . C2 - . . C2 - G1 - B1 .",
            "G1 - - . G2 . G1 - . . G1 - D2 - F#2 ."},
           "0123 0123 0123 0123"},
          {Instrument::Keys, 0.5f,
           {"A3+C4+E4 - - - - - A3+C4+E4 - - - . . A3+C4+E4 - . .",
            "F3+A3+C4 - - - - - F3+A3+C4 - - - . . F3+A3+C4 - . .",
            "G3+C4+E4 - - - - - G3+C4+E4 - - - . . G3+C4+E4 - . .",
            "G3+B3+D4 - - - - - G3+B3+D4 - - - . . G3+B3+D4 - . ."},
           "0123 0123 0123 0123"},
          {Instrument::Lead, 0.32f,
           {"E5 - . C5 . D5 E5 - . . G5 - E5 - . .",
            "C5 - . A4 . C5 D5 - . . C5 - A4 - . .",
            "G4 - . C5 . E5 G5 - . . E5 - D5 - . .",
            "D5 - . B4 . D5 E5 - . . D5 - B4 - . .",
            "A5 - - - G5 - E5 - . . D5 - E5 - - ."},
           "____ 0123 ____ 0143"},
          {Instrument::Kick, 0.8f,
           {"X . . . . . . . X . . x . . . .",
            "X . . . . . . . X . x . X . x x"},
           "0000 0001 0000 0001"},
          {Instrument::Snare, 0.22f, {". . . . x . . . . . . . x . . ."}, "____ 0000 0000 0000"},
          {Instrument::Hat, 0.1f, {". . x . . . x . . . x . . . x ."}, "____ 0000 0000 0000"},
      }};
  return pattern;
}

const engine::LateClip& GameMusicLate() {
  static const engine::LateClip late([]() -> engine::LateClip::Make {
    try {
      engine::synth::CheckMusic(GameMusicPattern(), kMusicRate);
    } catch (const engine::synth::MusicError& e) {
      engine::Log::Error(std::string("the music cannot be made: ") + e.what() + "; the game plays without it");
      return [] { return std::unique_ptr<engine::SoundClip>(); };
    }
    return [] {
      auto made = std::make_unique<engine::SoundClip>();
      made->sampleRate = kMusicRate;
      made->channels = 1;
      made->samples = engine::synth::RenderMusic(GameMusicPattern(), kMusicRate, kMusicPeak);
      return made;
    };
  }());
  return late;
}

const engine::SoundClip* GameMusic() {
  return GameMusicLate().Wait();
}

}  // namespace game
