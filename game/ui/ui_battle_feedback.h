#pragma once
// What the battle page shows beyond the score and the bar, and how it moves: the level number, a
// "+2" rising from every scored piece, the row of hits from x5 (a word at 10, 25 and 50), a pulse
// of the score on each hit, a bright bar easing up to the value the page's bar holds, a red flash
// of the screen's edge and the knife's countdown when an obstacle stops it.
//
// Everything is made when the page arrives: the "+2" texts are a pool of copies of `Pop_Tex`,
// and idle widgets stay active with nothing to draw (an empty text, a clear colour), so a level's
// frames allocate nothing for any of it.
#include <array>
#include <cstdint>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace game {

class UIBattleFeedback final : public engine::Component {
 public:
  static constexpr int kPops = 24;
  static constexpr float kPopSeconds = 0.6f;
  static constexpr float kPulseSeconds = 0.18f;
  static constexpr float kWordSeconds = 1.0f;
  static constexpr float kFlashSeconds = 0.45f;
  static constexpr int kComboShownFrom = 5;

  engine::Handle<engine::Text> Level_Tex;           // "LEVEL N", over the score
  engine::Handle<engine::RectTransform> Pulse_Rec;  // the score, scaled by the pulse
  engine::Handle<engine::Image> BarEase_Ima;        // the bright fill that eases to the bar's value
  engine::Handle<engine::Image> Bar_Ima;            // the bar's own fill: the value it eases to
  engine::Handle<engine::Text> Combo_Tex;           // "x12"
  engine::Handle<engine::Text> ComboWord_Tex;       // "GREAT!"
  engine::Handle<engine::Text> Pop_Tex;             // the "+2" copied into the pool
  engine::Handle<engine::RectTransform> Edge_Rec;   // the red edge: its images flash
  engine::Handle<engine::RectTransform> Stop_Rec;   // the knife's countdown: its images show while stopped
  engine::Handle<engine::Image> StopFill_Ima;       // the countdown's fill, 1 down to 0

  // Called by the page.
  void SetLevel(int32_t level);
  void Scored(int32_t score);  // a new level score: pulses when it rose
  void Combo(int32_t n);
  void Pop(glm::vec3 world);
  void Obstacle(float seconds, float strength);
  void Clear();  // a new level: nothing left over from the last one

  // For checks.
  float barShown() const;
  int popsShown() const;
  float pulseScale() const;
  float flashAlpha() const { return flash_; }
  float stopLeft() const { return stopLeft_; }

  static void Describe(engine::TypeBuilder<UIBattleFeedback>& t);

 protected:
  void Awake() override;
  void Update() override;

 private:
  struct PopText {
    engine::Handle<engine::Text> text;
    engine::Handle<engine::RectTransform> rect;
    float age = -1.0f;         // negative: idle
    float x = 0.0f, y = 0.0f;  // canvas units from the page's lower-left corner
  };
  void MakePool();
  void FindImages();
  // The glyphs a text needs at the sizes its animation draws it, made now: a text drawn larger
  // takes a larger baked atlas, which is inflated the first time it is drawn.
  void Warm();
  void SetAlpha(engine::Handle<engine::Image>& image, float alpha, glm::vec4 base);

  std::array<PopText, kPops> pops_{};
  std::array<engine::Handle<engine::Image>, 4> edges_{};
  std::array<engine::Handle<engine::Image>, 4> stops_{};
  std::array<glm::vec4, 4> stopColours_{};
  int nextPop_ = 0;
  bool pooled_ = false;
  bool warmed_ = false;
  int32_t lastScore_ = 0;
  float pulse_ = -1.0f;  // seconds into the pulse; negative: none
  int32_t combo_ = 0;
  float comboPop_ = -1.0f;
  float word_ = -1.0f;
  float flash_ = 0.0f;  // the edge's alpha now
  float flashStrength_ = 0.0f;
  float flashAge_ = -1.0f;
  float stopLeft_ = 0.0f;
  float stopSeconds_ = 0.0f;
  glm::vec4 edgeColour_{0.95f, 0.08f, 0.06f, 1.0f};
  glm::vec4 wordColour_{1.0f, 0.86f, 0.3f, 1.0f};
  glm::vec4 popColour_{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace game
