/*
 * Moves an obstacle along the track, hands it back for recycling at kRecycleZ and answers the
 * knife's touch with sound, a stop, a camera shake and a tipping visual. The knock runs on one
 * timer: Knock sets knockTime_ to 0, Update advances it through StepKnock, and RestVisual puts it
 * back to -1.
 */
#include "game/actors/enemy_obstacle.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
#include "game/core/game_sounds.h"
#include "game/actors/track_motion.h"
#include "game/actors/camera_shake.h"
#include "game/level/level_controller.h"
#include "game/ui/ui_controller.h"

namespace game {

namespace {
constexpr float kKnifeStopSeconds = 2.0f;  // the knife's stop (Player)
}

void EnemyObstacle::Start() {
  IsObstacle = true;
  // Until this has run, the stored pose is only the default, so Knock and RestVisual leave the
  // visual alone while restCaptured_ is false.
  if (engine::SceneObject* visual = Knocked.Get()) {
    restPosition_ = visual->transform().localPosition;
    restRotation_ = visual->transform().localRotation;
    restCaptured_ = true;
  }
}

void EnemyObstacle::Reset() {
  transform().localPosition = kParkedPosition;
  RestVisual();
}

void EnemyObstacle::RestVisual() {
  knockTime_ = -1.0f;
  engine::SceneObject* visual = Knocked.Get();
  if (!visual || !restCaptured_) return;
  visual->transform().localPosition = restPosition_;
  visual->transform().localRotation = restRotation_;
}

void EnemyObstacle::Knock() {
  if (!Knocked.Get() || !restCaptured_) return;
  knockTime_ = 0.0f;
}

// The visual tips back about the obstacle's foot (its local origin), hops a little and wobbles
// to rest: a damped swing, stronger for a heavier blow.
void EnemyObstacle::StepKnock(float dt) {
  engine::SceneObject* visual = Knocked.Get();
  if (!visual || !restCaptured_) {
    knockTime_ = -1.0f;
    return;
  }
  knockTime_ += dt;
  // By 0.8 s the swing has shrunk to e^-4, under 0.7 degrees at strength 1, so the jump to the
  // rest pose hardly shows.
  if (knockTime_ >= kKnockSeconds) {
    RestVisual();
    return;
  }
  const float t = knockTime_;
  const float strength = std::clamp(ShakeStrength, 0.25f, 3.0f);
  // At strength 1 and t = 0.1 this gives about 21 degrees, with a hop of about 0.19.
  const float angle = glm::radians(38.0f) * strength * std::exp(-t * 5.0f) * std::sin(t * 17.0f + 0.25f);
  const float hop = t < 0.3f ? 0.22f * strength * std::sin(t / 0.3f * 3.14159265f) : 0.0f;
  const glm::quat tip = glm::angleAxis(angle, glm::vec3(1.0f, 0.0f, 0.0f));
  // Both lines start from the rest pose, not last frame's, so no error builds up; turning the
  // position as well puts the pivot at the parent's origin.
  visual->transform().localRotation = tip * restRotation_;
  visual->transform().localPosition = tip * restPosition_ + glm::vec3(0.0f, hop, 0.0f);
}

void EnemyObstacle::FixedUpdate() {
  if (IsUse && LevelController::Instance().GetIsStart())
    TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * StepMotionTime()));
}

void EnemyObstacle::Update() {
  // Stepped before the early return, so a knock plays out even when the level stops.
  if (Knocking()) StepKnock(engine::Time::deltaTime());
  if (!IsUse || !LevelController::Instance().GetIsStart()) return;
  if (const float t = FrameMotionTime(); t > 0.0f) TranslateSelf(glm::vec3(0.0f, 0.0f, -speed * t));
  if (!FrameMotionSettled() || transform().localPosition.z > kRecycleZ) return;
  IsUse = false;
  LevelController::Instance().RecycleFood(Id);
}

void EnemyObstacle::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  engine::Log::Info("切到木板啦");
  GameSounds::Obstacle(Type == EnemyType::Iron);
  PlayerController::Instance().CannotAttack();
  LevelController::Instance().ObstacleHit();
  CameraShake::Kick(ShakeStrength);
  Knock();
  // The countdown shows what is left of the knife's stop: a second contact does not lengthen it.
  const Player* knife = PlayerController::Instance().GetPlayer();
  UIController::Instance().ShowObstacleHit(knife ? knife->StopTimeLeft() : kKnifeStopSeconds, ShakeStrength);
}

}  // namespace game
