#pragma once
// The bridge from scene components to the renderer: every frame the renderer asks for what the
// scene has to draw in this form, so the drawing code knows no component but Camera and Light.
#include <cstddef>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/assets/material.h"
#include "engine/assets/mesh.h"

namespace engine {

class Runtime;

struct Renderable {
  const std::shared_ptr<Mesh>* mesh = nullptr;  // owned by the component; valid during the frame
  const std::shared_ptr<Material>* materials = nullptr;  // one per submesh
  size_t materialCount = 0;
  glm::mat4 model{1.0f};
  int layer = 0;
};

// Appends the mesh renderers enabled on active objects.
void CollectRenderables(Runtime& rt, std::vector<Renderable>& out);

}  // namespace engine
