/*
 * Plays the result of a level as a short timeline driven by one clock, t_. Show stores the result
 * and sets the clock to zero, Update advances it, and Skip moves it to the end. All three then
 * call Apply, which works out the whole picture from t_ and raises done_ once the end is reached.
 * Until the first Show, and again after the end, Update and Skip do nothing.
 */
#include "game/ui/ui_clearing_feedback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/time/time.h"
#include "engine/ui/rect_transform.h"
#include "game/core/game_sounds.h"
#include "game/ui/ui_controller.h"

namespace game {
namespace {

void WriteNumber(engine::Text* text, const char* format, int32_t n) {
  if (!text) return;
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, format, static_cast<int>(n));
  // snprintf returns the length it wanted, or a negative value on failure; the clamp keeps the
  // copy within 0 to 31 characters.
  text->text.assign(buffer, static_cast<size_t>(std::clamp(length, 0, int(sizeof buffer) - 1)));
}

void ScaleText(engine::Text* text, float s) {
  if (text) text->transform().localScale = glm::vec3(s, s, 1.0f);
}

}  // namespace

void UIClearingFeedback::Describe(engine::TypeBuilder<UIClearingFeedback>& t) {
  t.Field("Level_Tex", &UIClearingFeedback::Level_Tex)
      .Field("Star1_Tex", &UIClearingFeedback::Star1_Tex)
      .Field("Star2_Tex", &UIClearingFeedback::Star2_Tex)
      .Field("Star3_Tex", &UIClearingFeedback::Star3_Tex)
      .Field("Score_Tex", &UIClearingFeedback::Score_Tex)
      .Field("Best_Tex", &UIClearingFeedback::Best_Tex)
      .Field("NewBest_Tex", &UIClearingFeedback::NewBest_Tex)
      .Field("Total_Tex", &UIClearingFeedback::Total_Tex)
      .Field("StarOn", &UIClearingFeedback::StarOn)
      .Field("StarOff", &UIClearingFeedback::StarOff);
}

engine::Text* UIClearingFeedback::Star(int i) const {
  return i == 1 ? Star1_Tex.Get() : i == 2 ? Star2_Tex.Get() : Star3_Tex.Get();
}

float UIClearingFeedback::EndTime() const {
  const float stars = stars_ > 0 ? kFirstStar + kStarGap * float(stars_ - 1) + kStarPop : 0.0f;
  return std::max(stars, kCountFrom + kCountSeconds) + kAfter;
}

void UIClearingFeedback::Show(const LevelResultInfo& result) {
  score_ = result.score;
  // Star knows three texts and EndTime grows with the count, so the value is held to 0..3.
  stars_ = std::clamp(result.stars, 0, 3);
  best_ = result.best;
  total_ = result.total;
  newBest_ = result.newBest;
  showing_ = true;
  done_ = false;
  t_ = 0.0f;
  starsShown_ = 0;
  WriteNumber(Level_Tex.Get(), "LEVEL %d", result.level);
  // Draws time zero at once: stars off, score 0 and the totals blank, so nothing of an earlier
  // result stays visible.
  Apply(false);
}

void UIClearingFeedback::Skip() {
  if (!showing_ || done_) return;
  t_ = EndTime();
  starsShown_ = stars_;  // filled silently
  Apply(false);
}

void UIClearingFeedback::OnPointerDown(const engine::PointerEventData&) {
  Skip();
}

void UIClearingFeedback::Update() {
  if (!showing_ || done_) return;
  t_ += engine::Time::deltaTime();
  Apply(true);
}

void UIClearingFeedback::Apply(bool sounds) {
  for (int i = 1; i <= 3; ++i) {
    engine::Text* star = Star(i);
    const float at = kFirstStar + kStarGap * float(i - 1);
    const bool filled = i <= stars_ && t_ >= at;
    // starsShown_ makes a star sound only on the first pass that finds it filled. A long frame,
    // say from 0.3 to 0.8 s, fills stars one and two and sounds both.
    if (filled && i > starsShown_) {
      starsShown_ = i;
      if (sounds) GameSounds::Star(i);
    }
    if (!star) continue;
    star->color = filled ? StarOn : StarOff;
    // A star appears at 1.6 times its size and shrinks to 1 over kStarPop; 0.1 s after its start k
    // is 0.5 and the scale 1.3.
    const float k = filled ? (t_ - at) / kStarPop : 1.0f;
    ScaleText(star, k >= 1.0f ? 1.0f : 1.6f - 0.6f * k);
  }
  const float c = std::clamp((t_ - kCountFrom) / kCountSeconds, 0.0f, 1.0f);
  // Cubic ease-out: halfway through the count eased is 0.875, so a score of 100 reads 87.
  const float eased = 1.0f - (1.0f - c) * (1.0f - c) * (1.0f - c);
  // The finished count writes score_ itself, since a float cannot hold every large int32 exactly.
  WriteNumber(Score_Tex.Get(), "%d",
              c >= 1.0f ? score_ : static_cast<int32_t>(std::floor(float(score_) * eased)));
  const bool end = t_ >= EndTime();
  if (end) {
    WriteNumber(Best_Tex.Get(), "BEST %d", best_);
    WriteNumber(Total_Tex.Get(), "TOTAL %d", total_);
    if (engine::Text* t = NewBest_Tex.Get()) t->text.assign(newBest_ ? "NEW BEST" : "");
    done_ = true;
  } else {
    for (engine::Text* t : {Best_Tex.Get(), Total_Tex.Get(), NewBest_Tex.Get()})
      if (t) t->text.clear();
  }
}

}  // namespace game
