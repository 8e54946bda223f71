/*
 * Shows the number of the coming level on the main page, found by object name at load and then
 * updated through the bus.
 */
#include "game/ui/ui_main_view.h"

#include <string>
#include <vector>

#include "engine/scene/scene_object.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/ui/ui_controller.h"

namespace game {

void UIMainView::OnLoaded(engine::SceneObject* go) {
  std::vector<engine::Text*> texts;
  if (go) go->GetComponentsInChildren<engine::Text>(texts, true);
  // If several texts are named "Level", the last one in the list is used.
  for (engine::Text* text : texts)
    if (text->gameObject().name == "Level") levelText = text;
  PublishSubscribeSystem::Instance().AddListeners(NameManage::LevelNumber,
                                                  MyAction<int32_t>(this, &UIMainView::SetLevel));
  // Covers a level published before this subscription existed.
  SetLevel(UIController::Instance().level());
}

void UIMainView::SetLevel(int32_t level) {
  if (engine::Text* text = levelText.Get()) text->text = "LEVEL " + std::to_string(level);
}

}  // namespace game
