/*
 * Links the result page to the message bus in both directions: the restart button publishes an
 * event, and a result event sets whether the win title is visible. OnLoaded makes both
 * connections.
 */
#include "game/ui/ui_clearing_view.h"

#include "engine/log/log.h"
#include "game/core/game_sounds.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"

namespace game {

void UIClearingView::OnLoaded(engine::SceneObject* go) {
  monoUI = go ? go->GetComponent<UIClearingViewComponent>() : nullptr;
  UIClearingViewComponent* ui = monoUI.Get();
  if (engine::Button* button = ui ? ui->ReStartBtn_But.Get() : nullptr) {
    // A weak pointer keeps the button's listener from owning the page; after the page is gone, a
    // click does nothing.
    std::weak_ptr<TTUIPage> self = weak_from_this();
    button->onClick.AddListener([self] {
      if (const auto page = self.lock()) static_cast<UIClearingView&>(*page).ReStartBtn();
    });
  } else {
    engine::Log::Error(
        "[UI] UIClearingView: the page template has no UIClearingViewComponent with its restart button");
  }
  engine::Log::Info("====================33");
  PublishSubscribeSystem::Instance().AddListeners(
      NameManage::ResultInit, MyAction<bool, int32_t, int32_t>(this, &UIClearingView::Init));
}

// Only the pass flag is used; the two numbers are there to match the event's signature.
void UIClearingView::Init(bool isPass, int32_t, int32_t) {
  engine::Log::Info("====================");
  UIClearingViewComponent* ui = monoUI.Get();
  // Set on a pass and a fail alike, so a title left visible by an earlier win is hidden again.
  if (engine::RectTransform* title = ui ? ui->root_titleWin_Rec.Get() : nullptr)
    title->gameObject().SetActive(isPass);
}

void UIClearingView::ReStartBtn() {
  GameSounds::Tap();
  PublishSubscribeSystem::Instance().Publish(NameManage::ReStartGame);
}

}  // namespace game
