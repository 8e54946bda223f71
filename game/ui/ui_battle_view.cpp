#include "game/ui/ui_battle_view.h"

#include <string>

#include "engine/log/log.h"
#include "game/core/level_facts.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"

namespace game {

void UIBattleView::OnLoaded(engine::SceneObject* go) {
  monoUI = go ? go->GetComponent<UIBattleViewComponent>() : nullptr;
  if (!monoUI) engine::Log::Error("[UI] UIBattleView: the page template has no UIBattleViewComponent");
  PublishSubscribeSystem& bus = PublishSubscribeSystem::Instance();
  bus.AddListeners(NameManage::BattleScore, MyAction<int32_t>(this, &UIBattleView::SetScore));
  bus.AddListeners(NameManage::BattleBar, MyAction<float>(this, &UIBattleView::SetBar));
}

void UIBattleView::Refresh() {
  TTUIPageOf::Refresh();
  UIBattleViewComponent* ui = monoUI.Get();
  if (engine::Text* bonus = ui ? ui->Bonus_Tex.Get() : nullptr) bonus->gameObject().SetActive(LevelFacts::Current().bonus);
}

void UIBattleView::SetScore(int32_t _score) {
  UIBattleViewComponent* ui = monoUI.Get();
  if (engine::Text* text = ui ? ui->Scores_Tex.Get() : nullptr) text->text = std::to_string(_score);
}

void UIBattleView::SetBar(float _value) {
  UIBattleViewComponent* ui = monoUI.Get();
  if (engine::Image* bar = ui ? ui->Bar_Ima.Get() : nullptr) bar->fillAmount = _value;
}

}  // namespace game
