/*
 * Turns the start, end and restart of a level into page changes, and sends the bar, score and
 * result to the pages as events on the bus.
 */
#include "game/ui/ui_controller.h"

#include "engine/log/log.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/ui/ui_battle_view.h"
#include "game/ui/ui_clearing_view.h"
#include "game/ui/ui_main_view.h"

namespace game {

void UIController::ShowMainUI() {
  TTUIPage::ShowPage<UIMainView>();
}

void UIController::GameStart() {
  TTUIPage::ClosePage<UIMainView>();
  TTUIPage::ShowPage<UIBattleView>();
  SetUIBar(0.0f);
  SetUIScore(0);
}

void UIController::CloseBattleUI() {
  TTUIPage::ClosePage<UIBattleView>();
}

void UIController::EndGame() {
  CloseBattleUI();
  TTUIPage::ClosePage<UIMainView>();
  TTUIPage::ShowPage<UIClearingView>();
  engine::Log::Info("===================11");
  // Sent after ShowPage because the result page subscribes to this event while it loads. The
  // int32_t braces give the values the types Init takes.
  PublishSubscribeSystem::Instance().Publish(NameManage::ResultInit, {true, int32_t{1000}, int32_t{1000}});
}

void UIController::ReStartGame() {
  ShowMainUI();
  // Closed second, so the main page is already up when the result page goes.
  TTUIPage::ClosePage<UIClearingView>();
}

void UIController::SetUIScore(int32_t _score) {
  PublishSubscribeSystem::Instance().Publish(NameManage::BattleScore, {_score});
}

void UIController::SetUIBar(float _bar) {
  PublishSubscribeSystem::Instance().Publish(NameManage::BattleBar, {_bar});
}

}  // namespace game
