/*
 * Plays the battle page's short effects from timers. Scored, Combo, Pop and Obstacle start them,
 * and Update advances the running ones by the frame time, writes scales, colours, positions and
 * fills, and returns each to idle at its end. A negative age means idle, while the stop countdown
 * runs down to 0 instead. Update leaves idle widgets alone, so whoever ends an effect must also
 * write its resting look. Awake has to record the template's colours before Clear makes the images
 * transparent.
 */
#include "game/ui/ui_battle_feedback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/serial/template.h"
#include "engine/time/time.h"

namespace game {
namespace {

constexpr float kBarRate = 9.0f;    // of the gap closed per second, roughly: an ease out
constexpr float kPopRise = 110.0f;  // canvas units over a pop's life
constexpr float kComboPopSeconds = 0.15f;

// Writes without allocating: the texts are short enough for the string's own buffer, and a
// longer one keeps its capacity from then on.
void SetText(engine::Text* text, const char* format, int32_t n) {
  if (!text) return;
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, format, static_cast<int>(n));
  // snprintf returns the length the full text would have had, or a negative value on error. The
  // clamp to 0..31 keeps assign inside the buffer in both cases.
  text->text.assign(buffer, static_cast<size_t>(std::clamp(length, 0, int(sizeof buffer) - 1)));
}

void SetWord(engine::Text* text, const char* word) {
  if (text) text->text.assign(word);
}

// Matches exact counts only: a row that went from 9 to 11 in one call would show no word.
const char* WordFor(int32_t n) {
  switch (n) {
    case 10:
      return "NICE!";
    case 25:
      return "GREAT!";
    case 50:
      return "AMAZING!";
    default:
      return nullptr;
  }
}

void SetScale(engine::RectTransform* rect, float s) {
  if (rect) rect->transform().localScale = glm::vec3(s, s, 1.0f);
}

}  // namespace

void UIBattleFeedback::Describe(engine::TypeBuilder<UIBattleFeedback>& t) {
  t.Field("Level_Tex", &UIBattleFeedback::Level_Tex)
      .Field("Pulse_Rec", &UIBattleFeedback::Pulse_Rec)
      .Field("BarEase_Ima", &UIBattleFeedback::BarEase_Ima)
      .Field("Bar_Ima", &UIBattleFeedback::Bar_Ima)
      .Field("Combo_Tex", &UIBattleFeedback::Combo_Tex)
      .Field("ComboWord_Tex", &UIBattleFeedback::ComboWord_Tex)
      .Field("Pop_Tex", &UIBattleFeedback::Pop_Tex)
      .Field("Edge_Rec", &UIBattleFeedback::Edge_Rec)
      .Field("Stop_Rec", &UIBattleFeedback::Stop_Rec)
      .Field("StopFill_Ima", &UIBattleFeedback::StopFill_Ima);
}

// FindImages must come before Clear. Otherwise it would record colours whose alpha is already 0,
// and the flash and countdown would stay invisible.
void UIBattleFeedback::Awake() {
  FindImages();
  MakePool();
  Clear();
}

void UIBattleFeedback::FindImages() {
  std::vector<engine::Image*> images;
  if (engine::RectTransform* edge = Edge_Rec.Get()) {
    edge->gameObject().GetComponentsInChildren<engine::Image>(images, true);
    for (size_t i = 0; i < images.size() && i < edges_.size(); ++i) {
      edges_[i] = images[i];
      // One colour serves all the edges, so the last image read decides it. The countdown's images
      // below each keep their own.
      edgeColour_ = images[i]->color;
    }
  }
  images.clear();
  if (engine::RectTransform* stop = Stop_Rec.Get()) {
    stop->gameObject().GetComponentsInChildren<engine::Image>(images, true);
    for (size_t i = 0; i < images.size() && i < stops_.size(); ++i) {
      stops_[i] = images[i];
      stopColours_[i] = images[i]->color;
    }
  }
  if (engine::Text* word = ComboWord_Tex.Get()) wordColour_ = word->color;
}

// Entry 0 is the template text itself and the other 23 are copies under the same parent, so one
// set of coordinates fits them all. `pooled_` keeps a second call from copying again.
void UIBattleFeedback::MakePool() {
  engine::Text* source = Pop_Tex.Get();
  if (!source || pooled_) return;
  pooled_ = true;
  popColour_ = source->color;
  engine::Transform* parent = source->transform().parent();
  for (int i = 0; i < kPops; ++i) {
    engine::SceneObject* copy =
        i == 0 ? &source->gameObject() : engine::Instantiate(source->gameObject(), parent);
    PopText& pop = pops_[static_cast<size_t>(i)];
    pop.text = copy->GetComponent<engine::Text>();
    pop.rect = copy->GetComponent<engine::RectTransform>();
    if (engine::Text* text = pop.text.Get()) {
      text->text.reserve(8);
      text->text.clear();
    }
  }
}

// Tried on each Scored and Combo call until all four texts have a font and a laid-out rectangle.
// Nothing is prepared before then, so the work is done once and for all of them together.
void UIBattleFeedback::Warm() {
  if (warmed_) return;
  struct Range {
    engine::Text* text;
    float largest;  // the largest scale its animation reaches
  };
  engine::Text* score = Pulse_Rec ? Pulse_Rec->gameObject().GetComponent<engine::Text>() : nullptr;
  // Each limit lies just above the peak scale in Update: 1.22 for the score, 1.3 for the combo,
  // 1.25 for the word, and no scaling for a pop. Raise the limit here when an animation is made
  // larger.
  const Range ranges[] = {
      {score, 1.25f}, {Combo_Tex.Get(), 1.32f}, {ComboWord_Tex.Get(), 1.27f}, {pops_[0].text.Get(), 1.0f}};
  for (const Range& r : ranges) {
    const engine::RectTransform* rect = r.text ? r.text->rectTransform() : nullptr;
    if (!r.text || !r.text->font || !rect || !rect->laidOut()) return;  // not drawn yet: later
  }
  warmed_ = true;
  for (const Range& r : ranges) {
    // screenScale includes the text's own scale, so that is divided out: 1.83 on screen at a local
    // 1.22 gives a base of 1.5. The floor of 0.01 avoids dividing by zero.
    const engine::RectTransform* rect = r.text->rectTransform();
    // The scale the text has now, without its own animation's.
    const float base = rect->screenScale().y / std::max(r.text->transform().localScale.y, 0.01f);
    // The extra 0.001 keeps rounding in the repeated additions from dropping the last step. With
    // font size 40 and base 1.5, the sizes run from 60 to 75 pixels for a limit of 1.25.
    for (float k = 1.0f; k <= r.largest + 0.001f; k += 0.01f) {
      const int pixels = static_cast<int>(std::lround(static_cast<float>(r.text->fontSize) * base * k));
      float unused = 0.0f;
      if (pixels >= 1) r.text->font->AtlasFor(pixels, unused);
    }
  }
}

// `alpha` scales the recorded alpha instead of replacing it: 0.4 on a base of 0.5 gives 0.2.
void UIBattleFeedback::SetAlpha(engine::Handle<engine::Image>& image, float alpha, glm::vec4 base) {
  if (engine::Image* i = image.Get()) i->color = glm::vec4(base.r, base.g, base.b, base.a * alpha);
}

void UIBattleFeedback::SetLevel(int32_t level) {
  SetText(Level_Tex.Get(), "LEVEL %d", level);
}

void UIBattleFeedback::Scored(int32_t score) {
  Warm();
  // An equal or lower score does not pulse but is still remembered, so the next rise is measured
  // from it. A rise during a pulse starts it over.
  if (score > lastScore_) pulse_ = 0.0f;
  lastScore_ = score;
}

void UIBattleFeedback::Combo(int32_t n) {
  Warm();
  combo_ = n;
  // Ending the row resets the scale here, because Update stops touching it once the timer is
  // negative. A word already showing is left to fade out by itself.
  if (n < kComboShownFrom) {
    if (engine::Text* text = Combo_Tex.Get()) text->text.clear();
    comboPop_ = -1.0f;
    SetScale(Combo_Tex.Get() ? Combo_Tex->rectTransform() : nullptr, 1.0f);
  } else {
    SetText(Combo_Tex.Get(), "x%d", n);
    comboPop_ = 0.0f;
  }
  if (const char* word = WordFor(n)) {
    SetWord(ComboWord_Tex.Get(), word);
    word_ = 0.0f;
  }
}

void UIBattleFeedback::Pop(glm::vec3 world) {
  const engine::Camera* camera = engine::Camera::main();
  const engine::RectTransform* page = gameObject().GetComponent<engine::RectTransform>();
  // A pop that cannot be placed is dropped. These tests come before `nextPop_` moves on, so it
  // uses up no entry, and the scale test guards the divisions below.
  if (!camera || !page || !page->laidOut() || !pooled_) return;
  const engine::UiRect screen = page->screenRect();
  const glm::vec2 scale = page->screenScale();
  if (scale.x <= 0.0f || scale.y <= 0.0f) return;
  const glm::vec3 at = camera->WorldToScreenPoint(world, engine::Input::screenSize());
  if (at.z <= 0.0f) return;  // behind the camera
  // The oldest goes when all are in the air: a burst of hits never waits for a free one.
  PopText& pop = pops_[static_cast<size_t>(nextPop_)];
  nextPop_ = (nextPop_ + 1) % kPops;
  pop.age = 0.0f;
  // Converts screen pixels to page units from the lower-left corner, turning y over. With a left
  // edge of 100 and scale 2, x 300 becomes 100; with a bottom edge of 1920, y 960 becomes 480.
  pop.x = (at.x - screen.min.x) / scale.x;
  pop.y = (screen.max.y - at.y) / scale.y;
  if (engine::Text* text = pop.text.Get()) {
    text->text.assign("+2");
    // The entry's last use faded its colour, so full alpha is put back.
    text->color = popColour_;
  }
  if (engine::RectTransform* rect = pop.rect.Get()) rect->SetAnchoredPosition({pop.x, pop.y});
}

void UIBattleFeedback::Obstacle(float seconds, float strength) {
  flashAge_ = 0.0f;
  flashStrength_ = std::clamp(strength, 0.5f, 1.5f);
  // Kept above zero because Update divides by it.
  stopSeconds_ = std::max(seconds, 0.01f);
  stopLeft_ = stopSeconds_;
}

void UIBattleFeedback::Clear() {
  for (PopText& pop : pops_) {
    pop.age = -1.0f;
    if (engine::Text* text = pop.text.Get()) text->text.clear();
  }
  // Back to 0 so that the first points of the new level pulse even if the last level ended higher.
  lastScore_ = 0;
  pulse_ = -1.0f;
  SetScale(Pulse_Rec.Get(), 1.0f);
  // Combo(0) clears the count but not a running word, so the word's timer and text are reset
  // separately.
  Combo(0);
  word_ = -1.0f;
  if (engine::Text* word = ComboWord_Tex.Get()) word->text.clear();
  flash_ = 0.0f;
  flashAge_ = -1.0f;
  for (auto& edge : edges_) SetAlpha(edge, 0.0f, edgeColour_);
  stopLeft_ = 0.0f;
  for (size_t i = 0; i < stops_.size(); ++i) SetAlpha(stops_[i], 0.0f, stopColours_[i]);
  if (engine::Image* ease = BarEase_Ima.Get()) ease->fillAmount = Bar_Ima ? Bar_Ima->fillAmount : 0.0f;
}

float UIBattleFeedback::barShown() const {
  const engine::Image* ease = BarEase_Ima.Get();
  return ease ? ease->fillAmount : 0.0f;
}

int UIBattleFeedback::popsShown() const {
  int n = 0;
  for (const PopText& pop : pops_) n += pop.age >= 0.0f;
  return n;
}

float UIBattleFeedback::pulseScale() const {
  const engine::RectTransform* rect = Pulse_Rec.Get();
  return rect ? rect->transform().localScale.x : 1.0f;
}

void UIBattleFeedback::Update() {
  const float dt = engine::Time::deltaTime();

  // The bar: up by easing, down at once (a new level starts it from nothing).
  if (engine::Image* ease = BarEase_Ima.Get()) {
    // Without a bar to follow, the target is the fill's own value and nothing moves.
    const float target = Bar_Ima ? std::clamp(Bar_Ima->fillAmount, 0.0f, 1.0f) : ease->fillAmount;
    if (target < ease->fillAmount) {
      ease->fillAmount = target;
    } else if (target > ease->fillAmount) {
      // At 60 frames a second the step is 9/60 = 0.15 of the gap, so a gap of 0.4 closes by 0.06.
      // The min limits a long frame to the whole gap.
      const float step = (target - ease->fillAmount) * std::min(1.0f, kBarRate * dt);
      // A share of the gap alone would never quite arrive, so the last 0.002 is jumped and a step
      // is at least 0.0005.
      ease->fillAmount =
          target - ease->fillAmount < 0.002f ? target : ease->fillAmount + std::max(step, 0.0005f);
      ease->fillAmount = std::min(ease->fillAmount, target);
    }
  }

  if (pulse_ >= 0.0f) {
    pulse_ += dt;
    const float k = pulse_ / kPulseSeconds;
    // Half a sine wave: 1 at the start, 1.22 at the middle and 1 again at the end, where exactly 1
    // is written.
    SetScale(Pulse_Rec.Get(), k >= 1.0f ? 1.0f : 1.0f + 0.22f * std::sin(k * 3.14159265f));
    if (k >= 1.0f) pulse_ = -1.0f;
  }

  if (comboPop_ >= 0.0f) {
    comboPop_ += dt;
    const float k = comboPop_ / kComboPopSeconds;
    engine::Text* combo = Combo_Tex.Get();
    // Starts at 1.3 and shrinks evenly: 1.15 halfway, 1 at the end.
    SetScale(combo ? combo->rectTransform() : nullptr, k >= 1.0f ? 1.0f : 1.0f + 0.3f * (1.0f - k));
    if (k >= 1.0f) comboPop_ = -1.0f;
  }

  if (word_ >= 0.0f) {
    word_ += dt;
    engine::Text* word = ComboWord_Tex.Get();
    const float k = word_ / kWordSeconds;
    if (word) {
      // Stays at full alpha for the first two thirds, then fades: k = 0.9 gives 0.3. The scale
      // below falls from 1.25 to 1 within the first fifth.
      word->color =
          glm::vec4(glm::vec3(wordColour_), wordColour_.a * std::clamp((1.0f - k) * 3.0f, 0.0f, 1.0f));
      SetScale(word->rectTransform(), 1.0f + 0.25f * std::max(0.0f, 1.0f - k * 5.0f));
    }
    if (k >= 1.0f) {
      word_ = -1.0f;
      if (word) word->text.clear();
    }
  }

  for (PopText& pop : pops_) {
    if (pop.age < 0.0f) continue;
    pop.age += dt;
    const float k = pop.age / kPopSeconds;
    engine::Text* text = pop.text.Get();
    if (k >= 1.0f) {
      pop.age = -1.0f;
      if (text) text->text.clear();
      continue;
    }
    // Fast at first, then slowing: halfway through its life a pop has risen 0.75 * 110 = 82.5
    // units.
    const float rise = kPopRise * (1.0f - (1.0f - k) * (1.0f - k));
    if (engine::RectTransform* rect = pop.rect.Get()) rect->SetAnchoredPosition({pop.x, pop.y + rise});
    // Full alpha until k = 0.6, then a fade: k = 0.8 gives 0.5.
    if (text)
      text->color =
          glm::vec4(glm::vec3(popColour_), popColour_.a * std::clamp((1.0f - k) * 2.5f, 0.0f, 1.0f));
  }

  if (flashAge_ >= 0.0f) {
    flashAge_ += dt;
    const float k = flashAge_ / kFlashSeconds;
    // Can exceed 1 for a strong hit, and only the drawn alpha is capped. At strength 1.5 the edge
    // stays at full alpha until k is about 0.18, roughly 0.08 seconds.
    flash_ = k >= 1.0f ? 0.0f : flashStrength_ * (1.0f - k) * (1.0f - k);
    if (k >= 1.0f) flashAge_ = -1.0f;
    for (auto& edge : edges_) SetAlpha(edge, std::min(flash_, 1.0f), edgeColour_);
  }

  if (stopLeft_ > 0.0f) {
    // The frame that reaches 0 still runs the rest of this block, which hides the images and
    // empties the fill before the block is skipped.
    stopLeft_ = std::max(0.0f, stopLeft_ - dt);
    const float shown = stopLeft_ > 0.0f ? 1.0f : 0.0f;
    for (size_t i = 0; i < stops_.size(); ++i) SetAlpha(stops_[i], shown, stopColours_[i]);
    if (engine::Image* fill = StopFill_Ima.Get()) fill->fillAmount = stopLeft_ / stopSeconds_;
  }
}

}  // namespace game
