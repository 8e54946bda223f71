#include "game/actors/enemy_obstacle.h"

#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"
#include "game/actors/player_controller.h"
#include "game/core/game_sounds.h"
#include "game/actors/track_motion.h"
#include "game/level/level_controller.h"

namespace game {

void EnemyObstacle::Reset() {
  transform().localPosition = kParkedPosition;
}

void EnemyObstacle::Update() {
  if (!IsUse || !LevelController::Instance().GetIsStart()) return;
  TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * engine::Time::deltaTime()));
  if (transform().localPosition.z > kRecycleZ) return;
  IsUse = false;
  LevelController::Instance().RecycleFood(Id);
}

void EnemyObstacle::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  engine::Log::Info("切到木板啦");
  GameSounds::Obstacle(Type == EnemyType::Iron);
  // The hit's shake takes its strength from the obstacle: ShakeStrength (heavier for iron).
  PlayerController::Instance().CannotAttack();
}

}  // namespace game
