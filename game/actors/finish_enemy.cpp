#include "game/actors/finish_enemy.h"

#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"
#include "game/actors/confetti.h"
#include "game/core/game_sounds.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/actors/track_motion.h"
#include "game/level/level_controller.h"

namespace game {

void FinishEnemy::ResetInit() {
  transform().localPosition = faraway;
  IsMove = false;
  IsFinish = false;
  // The burst belongs to the level that ended: a restart or the next level starts without it
  // (the result page's own confetti is the page's).
  if (Confetti* confetti = gameObject().GetComponentInChildren<Confetti>(true)) confetti->Stop();
}

void FinishEnemy::FixedUpdate() {
  if (LevelController::Instance().GetIsStart() && IsMove)
    TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * StepMotionTime()));
}

void FinishEnemy::Update() {
  const float t = FrameMotionTime();
  if (t > 0.0f && LevelController::Instance().GetIsStart() && IsMove)
    TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * t));
}

void FinishEnemy::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("Player") || IsFinish) return;
  IsFinish = true;
  IsMove = false;
  GameSounds::FinishGate();
  if (Confetti* confetti = gameObject().GetComponentInChildren<Confetti>(true)) confetti->Burst();
  PublishSubscribeSystem::Instance().Publish(NameManage::EndGame);
}

}  // namespace game
