#pragma once
// World placement of a transform in one walk up its parents: position, rotation and the lossy
// scale, composed the way Transform composes its matrices (no shear).
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/transform.h"

namespace engine {

struct WorldPose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};

  // A point given in the object's own (scaled) space, in world space.
  glm::vec3 Apply(glm::vec3 local) const { return position + rotation * (scale * local); }
  bool operator==(const WorldPose&) const = default;
};

WorldPose ComputeWorldPose(const Transform& transform);

}  // namespace engine
