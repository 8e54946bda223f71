#pragma once
// The main page, shown while the game waits for a level to start. Its template carries the touch
// area (IPointerEventHandler) that starts the level.
#include <cstdint>

#include "engine/scene/object.h"
#include "engine/ui/text.h"
#include "game/ui/tt_ui_page.h"

namespace game {

class UIMainView final : public TTUIPageOf<UIMainView> {
 public:
  UIMainView() : TTUIPageOf(UIType::Normal, UIMode::DoNothing, UICollider::None, UIMove::None) {
    uiPath = "UIMainView";  // the template's name in its bundle: stored data, so spelled out
  }

  // The level about to be played, under the title: the text named "Level" of the template, kept
  // current by "LevelNumber". A template without it shows none.
  engine::Handle<engine::Text> levelText;
  void OnLoaded(engine::SceneObject* go) override;
  void SetLevel(int32_t level);
};

}  // namespace game
