#pragma once
// Where track objects are parked and where they are handed back.
#include <glm/vec3.hpp>

namespace game {

inline constexpr glm::vec3 kParkedPosition{1000.0f, 1000.0f, 1000.0f};  // local, under the track parent
inline constexpr float kRecycleZ = -20.0f;  // local z at or below which an object has passed the knife

}  // namespace game
