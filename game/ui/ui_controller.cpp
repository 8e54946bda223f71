/*
 * Switches between the main, battle and result pages and publishes what they display. It holds no
 * page pointers: pages are opened and closed by type, and values travel over the bus. The level
 * number and the last result are also stored, so that a page which subscribes later can read them.
 */
#include "game/ui/ui_controller.h"

#include "engine/log/log.h"
#include "engine/time/time.h"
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
  // Sent after ShowPage, so a page that subscribes while being shown also receives the reset.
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
  // Published after ShowPage for the same reason as the reset in GameStart. The values are typed
  // to match the bool and two int32 parameters that UIClearingView::Init is subscribed with.
  PublishSubscribeSystem::Instance().Publish(NameManage::ResultInit, {true, int32_t{1000}, int32_t{1000}});
}

void UIController::ReStartGame() {
  ShowMainUI();
  TTUIPage::ClosePage<UIClearingView>();
}

void UIController::SetUIScore(int32_t _score) {
  PublishSubscribeSystem::Instance().Publish(NameManage::BattleScore, {_score});
}

void UIController::SetUIBar(float _bar) {
  PublishSubscribeSystem::Instance().Publish(NameManage::BattleBar, {_bar});
}

void UIController::SetUILevel(int32_t level) {
  // Stored before publishing, so a listener that calls level() during the event already gets the
  // new number.
  level_ = level;
  PublishSubscribeSystem::Instance().Publish(NameManage::LevelNumber, {level});
}

void UIController::SetUICombo(int32_t n) {
  PublishSubscribeSystem::Instance().Publish(NameManage::BattleCombo, {n});
}

void UIController::ShowScorePop(glm::vec3 world) {
  PublishSubscribeSystem::Instance().Publish(NameManage::BattlePop, {world.x, world.y, world.z});
}

void UIController::ShowObstacleHit(float seconds, float strength) {
  PublishSubscribeSystem::Instance().Publish(NameManage::BattleObstacle, {seconds, strength});
}

void UIController::ShowLevelResult(const LevelResultInfo& result) {
  lastResult_ = result;
  // Stamped on the stored copy only, replacing any frame the caller set; the caller's result is
  // untouched.
  lastResult_->frame = engine::Time::frameCount();
  PublishSubscribeSystem::Instance().Publish(
      NameManage::LevelResult, {result.level, result.score, result.target, result.available, result.stars,
                                result.best, result.total, result.newBest});
}

}  // namespace game
