#include "app/autoplay.h"

#include "engine/scene/scene_object.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/finish_enemy.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/core/world_system.h"
#include "game/level/level_controller.h"

namespace app {
namespace {

bool Overlaps(float lo, float hi, float windowLo, float windowHi) {
  return hi >= windowLo && lo <= windowHi;
}

}  // namespace

void Autoplay::Poll(uint64_t /*frame*/, std::vector<engine::InputEvent>& out) {
  // Initialised: the level is laid out and the knife exists.
  if (!game::PlayerController::Instance().GetPlayer() ||
      !game::LevelController::Instance().levelModule.finishEnemy)
    return;
  game::PublishSubscribeSystem& bus = game::PublishSubscribeSystem::Instance();
  if (!subscribed_) {
    bus.AddListeners(game::NameManage::EndGame, game::MyAction<>([this] { ++endsSeen_; }));
    subscribed_ = true;
  }
  if (endsSeen_ > 0) {
    endsSeen_ = 0;
    Press(false, out);
    bus.Publish(game::NameManage::ReStartGame);
    return;
  }
  const game::WorldSystem* world = game::WorldSystem::Instance();
  if (!world) return;
  if (!world->IsStart) {
    Press(false, out);
    bus.Publish(game::NameManage::GameStart);
    return;
  }
  Press(WantChop(), out);
}

bool Autoplay::WantChop() const {
  const game::Player* knife = game::PlayerController::Instance().GetPlayer();
  if (!knife) return false;
  const float kz = knife->transform().position().z;
  const game::LevelModule& track = game::LevelController::Instance().levelModule;
  for (const auto& [slot, handle] : track.ObstaclesOnTrack()) {
    const engine::SceneObject* obstacle = handle.Get();
    const game::EnemyBase* record = obstacle ? obstacle->GetComponent<game::EnemyBase>() : nullptr;
    if (!record) continue;
    const float z = obstacle->transform().position().z;
    if (Overlaps(z - record->Distance * 0.5f, z + record->Distance * 0.5f, kz - kObstacleBehind,
                 kz + kObstacleAhead))
      return false;
  }
  for (const auto& [slot, handle] : track.FruitsOnTrack()) {
    const engine::SceneObject* fruit = handle.Get();
    const game::Enemy* enemy = fruit ? fruit->GetComponent<game::Enemy>() : nullptr;
    if (!enemy) continue;
    for (const engine::Handle<game::EnemyCollision>& piece : enemy->child) {
      const game::EnemyCollision* p = piece.Get();
      if (!p || p->IsDead) continue;
      const float z = p->transform().position().z;
      if (z >= kz - kPieceBehind && z <= kz + kPieceAhead) return true;
    }
  }
  return false;
}

void Autoplay::Press(bool down, std::vector<engine::InputEvent>& out) {
  if (down == holding_) return;
  holding_ = down;
  engine::InputEvent event{down ? engine::InputEvent::Kind::PointerDown
                                : engine::InputEvent::Kind::PointerUp};
  event.position = engine::Input::screenSize() * 0.5f;
  out.push_back(event);
}

}  // namespace app
