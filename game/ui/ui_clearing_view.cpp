/*
 * Connects the result page to the bus and its restart button. Two separate events feed it: Init
 * toggles the title, while ShowResult packs the level's figures into a LevelResultInfo and hands
 * them to the feedback component, which animates them. The button only publishes an event; closing
 * this page is left to UIController::ReStartGame.
 */
#include "game/ui/ui_clearing_view.h"

#include "engine/log/log.h"
#include "game/core/game_sounds.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/ui/ui_controller.h"

namespace game {

void UIClearingView::OnLoaded(engine::SceneObject* go) {
  monoUI = go ? go->GetComponent<UIClearingViewComponent>() : nullptr;
  UIClearingViewComponent* ui = monoUI.Get();
  if (engine::Button* button = ui ? ui->ReStartBtn_But.Get() : nullptr) {
    // The listener holds the page weakly, so the button does not keep it alive, and a click after
    // the page is gone does nothing.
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
  feedback = go ? go->GetComponent<UIClearingFeedback>() : nullptr;
  PublishSubscribeSystem::Instance().AddListeners(
      NameManage::LevelResult, MyAction<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool>(
                                   this, &UIClearingView::ShowResult));
  // Needs feedback bound above. Before any level has been judged the optional is empty and nothing
  // is played.
  if (const auto& last = UIController::Instance().lastResult(); last && feedback) feedback->Show(*last);
}

// The parameters must keep the order and types of the MyAction in OnLoaded and of the list
// UIController::ShowLevelResult publishes; a swap between two int32 values would still compile.
void UIClearingView::ShowResult(int32_t level, int32_t score, int32_t target, int32_t available, int32_t stars,
                                int32_t best, int32_t total, bool newBest) {
  UIClearingFeedback* fx = feedback.Get();
  if (!fx) return;
  // info.frame stays 0, because the event does not carry it.
  LevelResultInfo info;
  info.level = level;
  info.score = score;
  info.target = target;
  info.available = available;
  info.stars = stars;
  info.best = best;
  info.total = total;
  info.newBest = newBest;
  fx->Show(info);
}

void UIClearingView::Init(bool isPass, int32_t, int32_t) {
  engine::Log::Info("====================");
  UIClearingViewComponent* ui = monoUI.Get();
  if (engine::RectTransform* title = ui ? ui->root_titleWin_Rec.Get() : nullptr)
    title->gameObject().SetActive(isPass);
}

void UIClearingView::ReStartBtn() {
  GameSounds::Tap();
  PublishSubscribeSystem::Instance().Publish(NameManage::ReStartGame);
}

}  // namespace game
