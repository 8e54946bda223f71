/*
 * Turns one play's score into 0 to 3 stars and folds the result into the two preferences kept for
 * each level. Judge reads both old bests before it writes, so newBest compares this play with
 * earlier ones.
 */
#include "game/level/level_judge.h"

#include <algorithm>

#include "engine/log/trace.h"
#include "engine/prefs/prefs.h"

namespace game {

int32_t LevelJudge::Stars(int32_t score, int32_t target, int32_t available) {
  if (score <= 0) return 0;
  // Widened because five times a large score would overflow 32 bits. With 112 points offered, 90
  // earns two stars (450 against 448) and 89 does not (445).
  const int64_t s = score, a = available;
  if (a > 0 && s >= a) return 3;
  if (a > 0 && 5 * s >= 4 * a) return 2;
  if (s >= target) return 1;
  return 0;
}

int32_t LevelJudge::StoredBest(int32_t level) {
  return std::max(0, engine::PlayerPrefs::GetInt(BestKey(level), 0));
}

int32_t LevelJudge::StoredStars(int32_t level) {
  return std::clamp(engine::PlayerPrefs::GetInt(StarsKey(level), 0), 0, 3);
}

LevelJudgement LevelJudge::Judge(int32_t level, int32_t score, int32_t target, int32_t available) {
  LevelJudgement j;
  j.level = level;
  j.score = score;
  j.target = target;
  j.available = available;
  j.stars = Stars(score, target, available);
  const int32_t oldBest = StoredBest(level);
  const int32_t oldStars = StoredStars(level);
  j.newBest = score > oldBest;
  j.best = std::max(oldBest, score);
  j.bestStars = std::max(oldStars, j.stars);
  if (engine::Trace::Wanted("judged"))
    engine::Trace::Emit("judged", {{"level", level},
                                   {"score", score},
                                   {"target", target},
                                   {"available", available},
                                   {"stars", j.stars}});
  // Written only upward: a best is never lowered, not by a worse play, not by a broken store.
  if (j.best > oldBest || !engine::PlayerPrefs::HasKey(BestKey(level)))
    engine::PlayerPrefs::SetInt(BestKey(level), j.best);
  // A first play writes its key even when it earns no stars; later plays write only a higher
  // count.
  if (j.bestStars > oldStars || !engine::PlayerPrefs::HasKey(StarsKey(level)))
    engine::PlayerPrefs::SetInt(StarsKey(level), j.bestStars);
  return j;
}

}  // namespace game
