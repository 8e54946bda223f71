#pragma once
// Draws a mesh with one material per submesh (a submesh without its own material uses the last
// one). Until the renderer lands it is data: the mesh colliders and the slicer read it.
#include <memory>
#include <vector>

#include "engine/assets/material.h"
#include "engine/assets/mesh.h"
#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

class MeshRenderer final : public Component {
 public:
  std::shared_ptr<Mesh> mesh;
  std::vector<std::shared_ptr<Material>> materials;
  // Whether it stands in the light's way when the light casts shadows (opaque materials only).
  // Big receivers that shade nothing (a floor, a backdrop) save the shadow pass a draw.
  bool castShadows = true;

  // The material of the first submesh, or null.
  std::shared_ptr<Material> sharedMaterial() const { return materials.empty() ? nullptr : materials.front(); }
  // The material that draws submesh `index`, or null.
  std::shared_ptr<Material> MaterialFor(size_t index) const;
  // World-space box around the mesh (a point at the object's position without a mesh).
  Bounds bounds() const;

  void OnEnable() override;
  void OnDisable() override;

  static void Describe(TypeBuilder<MeshRenderer>& t) {
    t.Field("mesh", &MeshRenderer::mesh)
        .Field("materials", &MeshRenderer::materials)
        .Field("castShadows", &MeshRenderer::castShadows);
  }
};

}  // namespace engine
