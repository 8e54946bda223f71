#pragma once
// The main page, shown while the game waits for a level to start. Its template carries the touch
// area (IPointerEventHandler) that starts the level.
#include "game/ui/tt_ui_page.h"

namespace game {

class UIMainView final : public TTUIPageOf<UIMainView> {
 public:
  UIMainView() : TTUIPageOf(UIType::Normal, UIMode::DoNothing, UICollider::None, UIMove::None) {
    uiPath = "UIMainView";  // the template's name in its bundle: stored data, so spelled out
  }
};

}  // namespace game
