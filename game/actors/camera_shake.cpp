/*
 * Kick finds the shake on the main camera, or adds it, and Begin arms it; Update then swings the
 * camera around rest_ until the time runs out.
 */
#include "game/actors/camera_shake.h"

#include <algorithm>
#include <cmath>

#include "engine/log/trace.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"
#include "game/core/event_value.h"

namespace game {

void CameraShake::Kick(float strength) {
  if (engine::Trace::Wanted("shake"))
    engine::Trace::Emit("shake", {{"strength", EventValue(strength).ToJson()}});
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  CameraShake* shake = camera->GetComponent<CameraShake>();
  if (!shake) shake = camera->gameObject().AddComponent<CameraShake>();
  shake->Begin(strength);
}

void CameraShake::Begin(float strength) {
  // During a shake localPosition already holds an offset, so taking it as the rest place would
  // leave the camera displaced for good.
  if (!Shaking()) rest_ = transform().localPosition;
  strength_ = std::max(strength_ * (left_ / kSeconds), strength);  // a second blow never weakens it
  left_ = kSeconds;
  phase_ = 0.0f;
}

void CameraShake::Update() {
  if (!Shaking()) return;
  left_ -= engine::Time::deltaTime();
  phase_ += engine::Time::deltaTime();
  if (left_ <= 0.0f) {
    left_ = 0.0f;
    strength_ = 0.0f;
    offset_ = glm::vec3(0.0f);
    transform().localPosition = rest_;
    return;
  }
  // The fade is squared: halfway through, at strength 1, the amplitude is 0.12 * 0.25 = 0.03
  // units.
  const float decay = left_ / kSeconds;
  const float a = kAmplitude * strength_ * decay * decay;
  // Incommensurate frequencies: a jolt that does not read as a wobble.
  offset_ = glm::vec3(std::sin(phase_ * 71.0f), std::sin(phase_ * 53.0f + 1.3f),
                      0.5f * std::sin(phase_ * 37.0f + 2.1f)) *
            a;
  transform().localPosition = rest_ + offset_;
}

}  // namespace game
