#pragma once
// The camera's shake when the knife hits an obstacle: a short, decaying jolt around the camera's
// resting place. It lives on the camera tagged "MainCamera", added there at the first blow.
#include <glm/vec3.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace game {

class CameraShake final : public engine::Component {
 public:
  static constexpr float kSeconds = 0.25f;
  static constexpr float kAmplitude = 0.12f;  // world units at strength 1

  // Shakes the main camera with `strength` (1 for a board) and traces "shake". Without a main
  // camera only the trace event remains.
  static void Kick(float strength);

  bool Shaking() const { return left_ > 0.0f; }
  glm::vec3 Offset() const { return offset_; }

  static void Describe(engine::TypeBuilder<CameraShake>&) {}

 protected:
  void Update() override;

 private:
  void Begin(float strength);  // not Start: that is the component's first-frame hook

  glm::vec3 rest_{0.0f};    // the camera's local position before the shake
  glm::vec3 offset_{0.0f};  // applied this frame
  float strength_ = 0.0f;
  float left_ = 0.0f;  // seconds
  float phase_ = 0.0f;
};

}  // namespace game
