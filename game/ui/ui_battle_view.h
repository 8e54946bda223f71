#pragma once
// The battle page: the level score and the progress bar, fed by "BattleScore" and "BattleBar".
#include <cstdint>

#include "engine/scene/object.h"
#include "game/ui/tt_ui_page.h"
#include "game/ui/ui_battle_view_component.h"

namespace game {

class UIBattleView final : public TTUIPageOf<UIBattleView> {
 public:
  engine::Handle<UIBattleViewComponent> monoUI;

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
};

}  // namespace game
