#pragma once
// Frame time that the time scale does not touch. Nothing in the game reads it.
#include "engine/scene/component.h"
#include "engine/time/time.h"

namespace game {

class RealTime : public engine::Component {
 public:
  // Seconds since start-up, unscaled.
  static float time() { return engine::Time::realtimeSinceStartup(); }
  // Duration of the last frame in seconds, unscaled.
  static float deltaTime() { return engine::Time::unscaledDeltaTime(); }
};

}  // namespace game
