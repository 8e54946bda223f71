#pragma once
// What the renderer reads from the scene: the cameras and lights that are enabled on active
// objects, kept up to date by those components themselves (OnEnable/OnDisable), so a frame finds
// them without walking the scene or allocating. One per runtime (a service).
#include <vector>

namespace engine {

class Camera;
class Light;

struct RenderScene {
  std::vector<Camera*> cameras;  // in the order they were enabled
  std::vector<Light*> lights;
};

}  // namespace engine
