#pragma once
// How a level went: what it offered, what the player took, the stars that earns, and the best of
// each level kept in the preferences ("LevelBest_N", "LevelStars_N", never lowered).
//
// A level offers 2 points for every fruit piece that reaches the knife while the knife may chop;
// pieces that pass while the main page still shows (after a restart the track already moves) are
// not offered. The stars are the highest tier the score reaches:
//   1  the level's target (the win test),
//   2  80% of what was offered,
//   3  all of it.
// A level without a single point earns none, whatever its target.
#include <cstdint>
#include <string>

namespace game {

struct LevelJudgement {
  int32_t level = 1;      // the level number played
  int32_t score = 0;      // the level score
  int32_t target = 0;     // the level's target (LevelLength)
  int32_t available = 0;  // 2 x every piece that reached the knife while it could chop
  int32_t stars = 0;      // 0..3
  int32_t best = 0;       // this level's best score, this play included
  int32_t bestStars = 0;  // this level's best stars, this play included
  bool newBest = false;   // this play beat the level's stored best
};

class LevelJudge {
 public:
  static int32_t Stars(int32_t score, int32_t target, int32_t available);

  static std::string BestKey(int32_t level) { return "LevelBest_" + std::to_string(level); }
  static std::string StarsKey(int32_t level) { return "LevelStars_" + std::to_string(level); }
  // The stored bests of a level; 0 when nothing is stored (or something negative is).
  static int32_t StoredBest(int32_t level);
  static int32_t StoredStars(int32_t level);

  // Judges a level that has just ended and raises the level's stored bests where this play beat
  // them; emits the trace's "judged" event.
  static LevelJudgement Judge(int32_t level, int32_t score, int32_t target, int32_t available);
};

}  // namespace game
