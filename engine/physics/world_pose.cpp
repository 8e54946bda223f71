#include "engine/physics/world_pose.h"

namespace engine {

WorldPose ComputeWorldPose(const Transform& transform) {
  if (!transform.parent()) return {transform.localPosition, transform.localRotation, transform.localScale};
  const WorldPose p = ComputeWorldPose(*transform.parent());
  return {p.Apply(transform.localPosition), p.rotation * transform.localRotation,
          p.scale * transform.localScale};
}

}  // namespace engine
