#pragma once
// The result page's account of the level: "LEVEL N" over three stars that fill one by one (a
// sound each), the level score counting up, then this level's best ("NEW BEST" when this play
// beat it) and the running total. A tap anywhere on the page skips to the end; the page's NEXT
// button works at any time.
#include <array>
#include <cstdint>

#include <glm/vec4.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"
#include "engine/ui/pointer_events.h"
#include "engine/ui/text.h"

namespace game {

struct LevelResultInfo;

class UIClearingFeedback final : public engine::Component, public engine::IPointerDownHandler {
 public:
  static constexpr float kFirstStar = 0.35f;  // seconds after the page shows the result
  static constexpr float kStarGap = 0.4f;
  static constexpr float kStarPop = 0.2f;
  static constexpr float kCountFrom = 0.2f;
  static constexpr float kCountSeconds = 0.9f;
  static constexpr float kAfter = 0.15f;  // from the last star or the count to the totals

  engine::Handle<engine::Text> Level_Tex;
  engine::Handle<engine::Text> Star1_Tex;
  engine::Handle<engine::Text> Star2_Tex;
  engine::Handle<engine::Text> Star3_Tex;
  engine::Handle<engine::Text> Score_Tex;
  engine::Handle<engine::Text> Best_Tex;
  engine::Handle<engine::Text> NewBest_Tex;
  engine::Handle<engine::Text> Total_Tex;
  glm::vec4 StarOn{1.0f, 0.8f, 0.2f, 1.0f};
  glm::vec4 StarOff{0.3f, 0.33f, 0.42f, 1.0f};

  void Show(const LevelResultInfo& result);
  void Skip();  // straight to the end, without the stars' sounds
  bool Done() const { return done_; }
  int starsShown() const { return starsShown_; }

  void OnPointerDown(const engine::PointerEventData& eventData) override;

  static void Describe(engine::TypeBuilder<UIClearingFeedback>& t);

 protected:
  void Update() override;

 private:
  engine::Text* Star(int i) const;  // 1..3
  void Apply(bool sounds);
  float EndTime() const;

  int32_t score_ = 0, stars_ = 0, best_ = 0, total_ = 0;
  bool newBest_ = false;
  bool showing_ = false;
  bool done_ = true;
  float t_ = 0.0f;
  int starsShown_ = 0;
};

}  // namespace game
