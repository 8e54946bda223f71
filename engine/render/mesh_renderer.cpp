/*
 * Picks the material for a submesh, computes the renderer's world box, and keeps the renderer
 * listed in RenderScene from OnEnable to OnDisable.
 */
#include "engine/render/mesh_renderer.h"

#include <glm/common.hpp>

#include "engine/render/render_scene.h"
#include "engine/scene/runtime.h"
#include "engine/scene/scene_object.h"

namespace engine {

std::shared_ptr<Material> MeshRenderer::MaterialFor(size_t index) const {
  if (materials.empty()) return nullptr;
  return index < materials.size() ? materials[index] : materials.back();
}

Bounds MeshRenderer::bounds() const {
  const glm::mat4 m = transform().localToWorldMatrix();
  if (!mesh) return {glm::vec3(m[3]), glm::vec3(0.0f)};
  const Bounds& local = mesh->bounds;
  glm::vec3 lo(0.0f), hi(0.0f);
  // Bits 0, 1 and 2 of i choose the sign on x, y and z, so i = 5 is the corner (+, -, +). All
  // eight are transformed because a rotation can make any of them the extreme.
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner =
        local.center + local.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    const glm::vec3 p = glm::vec3(m * glm::vec4(corner, 1.0f));
    // The first corner replaces the zero start values, which would otherwise stretch the box to
    // the world origin.
    lo = i == 0 ? p : glm::min(lo, p);
    hi = i == 0 ? p : glm::max(hi, p);
  }
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void MeshRenderer::OnEnable() {
  Runtime::Current().Service<RenderScene>().meshRenderers.push_back(this);
}
void MeshRenderer::OnDisable() {
  std::erase(Runtime::Current().Service<RenderScene>().meshRenderers, this);
}

}  // namespace engine
