#include "game/actors/enemy_collision.h"

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"
#include "game/actors/enemy.h"
#include "game/actors/juice_stains.h"
#include "game/actors/particle_controller.h"
#include "game/core/game_sounds.h"
#include "game/level/level_controller.h"
#include "game/ui/ui_controller.h"

namespace game {

void EnemyCollision::Start() {
  rigidbody = GetComponent<engine::Rigidbody>();
  parentEnemy = gameObject().GetComponentInParent<Enemy>();
  initPos = transform().localPosition;
  rota = transform().localRotation;
  captured_ = true;
}

void EnemyCollision::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("Player") || IsDead) return;
  IsDead = true;
  Offered = true;
  LevelController::Instance().SetScore();
  Enemy* fruit = parentEnemy.Get();
  GameSounds::Squish(fruit ? static_cast<int32_t>(fruit->Type) : 0);
  // One splash per fruit: a splash under every piece masked the squishes.
  if (!fruit || !fruit->Splashed) GameSounds::Splash();
  if (fruit) fruit->Splashed = true;
  GameSounds::SliceTick();
  UIController::Instance().ShowScorePop(transform().position());
  ParticleController::Instance().GetParticle(ParColor);
  if (JuiceStains* stains = JuiceStains::Find())
    stains->Splash(transform().position(), ParColor, fruit ? fruit->TrackSpeed() : 0.0f);
  TriggerPlayer();
}

void EnemyCollision::ResetObj() {
  if (engine::Rigidbody* body = rigidbody.Get()) {
    body->useGravity = false;
    body->isKinematic = true;
  }
  // A piece reset before it has started still stands in its template pose; there is nothing
  // captured to restore (and a zero rotation would be no rotation at all).
  if (captured_) {
    transform().localPosition = initPos;
    transform().localRotation = rota;
  }
  IsDead = false;
  Offered = false;
}

void EnemyCollision::TriggerPlayer() {
  engine::Rigidbody* body = rigidbody.Get();
  if (!body) return;
  body->useGravity = true;
  body->isKinematic = false;
  body->AddForce(glm::vec3(0.0f, 0.0f, -1.0f) * 10.0f, engine::ForceMode::Impulse);
}

}  // namespace game
