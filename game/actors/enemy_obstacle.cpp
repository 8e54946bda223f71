#include "game/actors/enemy_obstacle.h"

#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "game/actors/player_controller.h"
#include "game/core/game_sounds.h"
#include "game/actors/track_motion.h"
#include "game/level/level_controller.h"

namespace game {

void EnemyObstacle::Reset() {
  transform().localPosition = kParkedPosition;
}

void EnemyObstacle::FixedUpdate() {
  if (IsUse && LevelController::Instance().GetIsStart())
    TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * StepMotionTime()));
}

void EnemyObstacle::Update() {
  if (!IsUse) return;
  // With the motion made in the steps only the recycle line is left here; it is tested before
  // the level's flag, which costs a singleton look-up per object and frame.
  const float t = FrameMotionTime();
  if (t <= 0.0f && (!FrameMotionSettled() || transform().localPosition.z > kRecycleZ)) return;
  if (!LevelController::Instance().GetIsStart()) return;
  if (t > 0.0f) TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * t));
  if (!FrameMotionSettled() || transform().localPosition.z > kRecycleZ) return;
  IsUse = false;
  LevelController::Instance().RecycleFood(Id);
}

void EnemyObstacle::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  engine::Log::Info("切到木板啦");
  GameSounds::Obstacle(Type == EnemyType::Iron);
  PlayerController::Instance().CannotAttack();
}

}  // namespace game
