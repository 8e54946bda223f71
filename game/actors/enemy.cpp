#include "game/actors/enemy.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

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
  // A piece's position is its parent's placement applied to its local one; for the pieces right
  // under this object (all of them, unless one was moved elsewhere) the placement is fetched
  // once, not once a piece, and applied the same way.
  const engine::Transform& self = transform();
  const glm::mat4* placement = nullptr;
  for (const engine::Handle<EnemyCollision>& piece : child) {
    EnemyCollision* p = piece.Get();
    if (!p || p->Offered) continue;
    const engine::Transform& t = p->transform();
    float z;
    if (t.parent() == &self) {
      if (!placement) placement = &self.localToWorldMatrix();
      z = glm::vec3(*placement * glm::vec4(t.localPosition, 1.0f)).z;
    } else {
      z = t.position().z;
    }
    if (z > passed) continue;
    p->Offered = true;
    LevelController::Instance().PiecePassed();
    placement = nullptr;  // whatever that set off may have moved things
  }
}

void Enemy::ResetPieces() {
  Splashed = false;
  for (const engine::Handle<EnemyCollision>& piece : child)
    if (EnemyCollision* p = piece.Get()) p->ResetObj();
}

}  // namespace game
