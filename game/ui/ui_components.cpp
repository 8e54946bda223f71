/*
 * Makes the UI component types known to the global registry under string names and gives the world
 * driver its four UI entry points. The driver thus reaches UIController through hooks rather than
 * by calling it directly.
 */
#include "game/ui/ui_components.h"

#include "engine/serial/registry.h"
#include "engine/ui/register_ui.h"
#include "game/core/world_hooks.h"
#include "game/ui/i_pointer_event_handler.h"
#include "game/ui/setting_toggle.h"
#include "game/ui/ui_battle_feedback.h"
#include "game/ui/ui_clearing_feedback.h"
#include "game/ui/tt_ui_root.h"
#include "game/ui/ui_battle_view_component.h"
#include "game/ui/ui_clearing_view_component.h"
#include "game/ui/ui_controller.h"

namespace game {

void RegisterUIComponents() {
  engine::RegisterUiComponents();
  engine::ComponentRegistry& registry = engine::ComponentRegistry::Global();
  // The name is a string separate from the class, so renaming a class does not change the name it
  // is registered under.
  registry.Register<UIBattleViewComponent>("UIBattleViewComponent");
  registry.Register<UIClearingViewComponent>("UIClearingViewComponent");
  registry.Register<IPointerEventHandler>("IPointerEventHandler");
  registry.Register<TTUIRoot>("TTUIRoot");
  registry.Register<SettingToggle>("SettingToggle");
  registry.Register<UIBattleFeedback>("UIBattleFeedback");
  registry.Register<UIClearingFeedback>("UIClearingFeedback");

  WorldHooks::AddWiring("ui", [](WorldHooks& h) {
    // Each hook fetches the controller when it is called, so the wiring itself stores no pointer
    // to it.
    h.ShowMainUI = [] { UIController::Instance().ShowMainUI(); };
    h.UIGameStart = [] { UIController::Instance().GameStart(); };
    h.UIEndGame = [] { UIController::Instance().EndGame(); };
    h.UIReStartGame = [] { UIController::Instance().ReStartGame(); };
  });
}

}  // namespace game
