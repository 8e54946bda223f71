#pragma once
// The battle page: the level score and the progress bar, fed by "BattleScore" and "BattleBar".
#include <cstdint>

#include "engine/scene/object.h"
#include "game/ui/tt_ui_page.h"
#include "game/ui/ui_battle_feedback.h"
#include "game/ui/ui_battle_view_component.h"

namespace game {

class UIBattleView final : public TTUIPageOf<UIBattleView> {
 public:
  engine::Handle<UIBattleViewComponent> monoUI;
  engine::Handle<UIBattleFeedback> feedback;  // the template's extras; none: score and bar only

  UIBattleView()
      : TTUIPageOf(UIType::Normal, UIMode::DoNothing, UICollider::None, UIMove::None) {
    uiPath = "UIBattleView";  // the template's name in its bundle: stored data, so spelled out
  }

  // Binds monoUI and subscribes SetScore to "BattleScore" and SetBar to "BattleBar".
  void OnLoaded(engine::SceneObject* go) override;
  // At every show: "BONUS" shows on a bonus level only.
  void Refresh() override;
  // The score in decimal, nothing before or after it.
  void SetScore(int32_t _score);
  // The bar's fill amount.
  void SetBar(float _value);
  // Shown again for a new level: the level number, nothing left of the last level's effects.
  void Active() override;
  void SetLevel(int32_t level);
  void SetCombo(int32_t n);
  void PopAt(float x, float y, float z);
  void ObstacleHit(float seconds, float strength);
};

}  // namespace game
