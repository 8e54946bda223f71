#pragma once
// What the renderer reads from the scene: the cameras, lights, mesh renderers and particle
// systems that are enabled on active objects, kept up to date by those components themselves
// (OnEnable/OnDisable), so a frame finds them without walking the scene (a walk over every
// object and component cost about 40 us a level frame) or allocating. One per runtime (a service).
#include <vector>

namespace engine {

class Camera;
class Light;
class MeshRenderer;
class ParticleSystem;
class StainField;
class SweepTrail;

struct RenderScene {
  std::vector<Camera*> cameras;  // in the order they were enabled
  std::vector<Light*> lights;
  std::vector<MeshRenderer*> meshRenderers;  // in the order they were enabled
  std::vector<ParticleSystem*> particleSystems;
  std::vector<StainField*> stainFields;
  std::vector<SweepTrail*> sweepTrails;
};

}  // namespace engine
