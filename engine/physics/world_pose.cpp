#include "engine/physics/world_pose.h"

namespace engine {

WorldPose ComputeWorldPose(const Transform& transform) {
  const Transform::Pose& p = transform.worldPose();  // cached; made again only when something moved
  return {p.position, p.rotation, p.scale};
}

}  // namespace engine
