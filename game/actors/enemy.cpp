#include "game/actors/enemy.h"

#include "engine/scene/scene_object.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/track_motion.h"
#include "game/level/level_controller.h"

namespace game {

void Enemy::Start() {
  child.clear();
  std::vector<EnemyCollision*> pieces;
  gameObject().GetComponentsInChildren<EnemyCollision>(pieces);
  child.assign(pieces.begin(), pieces.end());
}

void Enemy::FixedUpdate() {
  if (IsUse && LevelController::Instance().GetIsStart())
    TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * StepMotionTime()));
}

void Enemy::Update() {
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
  ResetPieces();
}

void Enemy::Reset() {
  transform().localPosition = kParkedPosition;
  ResetPieces();
}

void Enemy::ResetPieces() {
  for (const engine::Handle<EnemyCollision>& piece : child)
    if (EnemyCollision* p = piece.Get()) p->ResetObj();
}

}  // namespace game
