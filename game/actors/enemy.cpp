#include "game/actors/enemy.h"

#include "engine/scene/scene_object.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/track_motion.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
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
  if (!IsUse || !LevelController::Instance().GetIsStart()) return;
  if (const float t = FrameMotionTime(); t > 0.0f) TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * t));
  CheckPassedPieces();
  if (!FrameMotionSettled() || transform().localPosition.z > kRecycleZ) return;
  IsUse = false;
  LevelController::Instance().RecycleFood(Id);
  ResetPieces();
}

void Enemy::Reset() {
  transform().localPosition = kParkedPosition;
  ResetPieces();
}

void Enemy::CheckPassedPieces() {
  const Player* knife = PlayerController::Instance().GetPlayer();
  if (!knife) return;
  // A piece this far behind the blade's plane can no longer be reached.
  constexpr float kBehindKnife = 1.0f;
  const float passed = knife->transform().position().z - kBehindKnife;
  for (const engine::Handle<EnemyCollision>& piece : child) {
    EnemyCollision* p = piece.Get();
    if (!p || p->Offered || p->transform().position().z > passed) continue;
    p->Offered = true;
    LevelController::Instance().PiecePassed();
  }
}

void Enemy::ResetPieces() {
  Splashed = false;
  for (const engine::Handle<EnemyCollision>& piece : child)
    if (EnemyCollision* p = piece.Get()) p->ResetObj();
}

}  // namespace game
