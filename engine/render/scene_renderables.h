#pragma once
// The bridge from scene components to the renderer: every frame the renderer asks the scene for
// what it has to draw in these forms, so the drawing code knows no component but Camera and Light.
#include <cstddef>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/assets/material.h"
#include "engine/assets/mesh.h"

namespace engine {

class Runtime;
class ParticleSystem;

struct Renderable {
  const std::shared_ptr<Mesh>* mesh = nullptr;           // owned by the component; valid during the frame
  const std::shared_ptr<Material>* materials = nullptr;  // one per submesh; the last serves the rest
  size_t materialCount = 0;
  glm::mat4 model{1.0f};
  int layer = 0;
  bool castShadows = true;
};

// Appends the mesh renderers that are enabled on active objects and have a mesh.
void CollectRenderables(Runtime& rt, std::vector<Renderable>& out);
// Appends the particle systems that are enabled on active objects and have live particles.
void CollectParticleSystems(Runtime& rt, std::vector<const ParticleSystem*>& out);

}  // namespace engine
