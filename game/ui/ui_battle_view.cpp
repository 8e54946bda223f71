/*
 * Turns events from the bus into changes on the battle page. OnLoaded binds two handles, the
 * widget component and the effects component, and subscribes the setters. After that the values
 * UIController publishes arrive here and go to a widget, to the effects, or, for the score, to
 * both. The handles are looked up again on every call, so a template lacking a part loses only
 * what that part would show.
 */
#include "game/ui/ui_battle_view.h"

#include <string>

#include "engine/log/log.h"
#include "game/core/level_facts.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/ui/ui_controller.h"

namespace game {

void UIBattleView::OnLoaded(engine::SceneObject* go) {
  monoUI = go ? go->GetComponent<UIBattleViewComponent>() : nullptr;
  // Only logged: the subscriptions below still happen, and the effects work without the widgets.
  if (!monoUI) engine::Log::Error("[UI] UIBattleView: the page template has no UIBattleViewComponent");
  PublishSubscribeSystem& bus = PublishSubscribeSystem::Instance();
  bus.AddListeners(NameManage::BattleScore, MyAction<int32_t>(this, &UIBattleView::SetScore));
  bus.AddListeners(NameManage::BattleBar, MyAction<float>(this, &UIBattleView::SetBar));
  feedback = go ? go->GetComponent<UIBattleFeedback>() : nullptr;
  bus.AddListeners(NameManage::LevelNumber, MyAction<int32_t>(this, &UIBattleView::SetLevel));
  bus.AddListeners(NameManage::BattleCombo, MyAction<int32_t>(this, &UIBattleView::SetCombo));
  bus.AddListeners(NameManage::BattlePop, MyAction<float, float, float>(this, &UIBattleView::PopAt));
  bus.AddListeners(NameManage::BattleObstacle, MyAction<float, float>(this, &UIBattleView::ObstacleHit));
  // A level published before this page subscribed never reached it, so the value the controller
  // keeps is read once here.
  SetLevel(UIController::Instance().level());
}

void UIBattleView::Active() {
  TTUIPage::Active();
  if (UIBattleFeedback* fx = feedback.Get()) {
    fx->Clear();
    fx->SetLevel(UIController::Instance().level());
  }
}

void UIBattleView::SetLevel(int32_t level) {
  if (UIBattleFeedback* fx = feedback.Get()) fx->SetLevel(level);
}

void UIBattleView::SetCombo(int32_t n) {
  if (UIBattleFeedback* fx = feedback.Get()) fx->Combo(n);
}

// The event carries three plain floats, in the order ShowScorePop publishes them; they become a
// vector again here.
void UIBattleView::PopAt(float x, float y, float z) {
  if (UIBattleFeedback* fx = feedback.Get()) fx->Pop(glm::vec3(x, y, z));
}

void UIBattleView::ObstacleHit(float seconds, float strength) {
  if (UIBattleFeedback* fx = feedback.Get()) fx->Obstacle(seconds, strength);
}

void UIBattleView::Refresh() {
  TTUIPageOf::Refresh();
  UIBattleViewComponent* ui = monoUI.Get();
  // Set both ways at each refresh, so a label left on by a bonus level goes off on the next
  // ordinary one.
  if (engine::Text* bonus = ui ? ui->Bonus_Tex.Get() : nullptr) bonus->gameObject().SetActive(LevelFacts::Current().bonus);
}

void UIBattleView::SetScore(int32_t _score) {
  UIBattleViewComponent* ui = monoUI.Get();
  if (engine::Text* text = ui ? ui->Scores_Tex.Get() : nullptr) text->text = std::to_string(_score);
  if (UIBattleFeedback* fx = feedback.Get()) fx->Scored(_score);
}

void UIBattleView::SetBar(float _value) {
  UIBattleViewComponent* ui = monoUI.Get();
  if (engine::Image* bar = ui ? ui->Bar_Ima.Get() : nullptr) bar->fillAmount = _value;
}

}  // namespace game
