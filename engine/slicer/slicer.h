#pragma once
// Cuts scene objects in two: the mesh of an object's MeshRenderer is cut by a plane given in
// world space, and each part can become a scene object of its own, drawn with the object's
// materials and, on the cut face, a cross-section material.
//
//   auto hull = engine::Slicer::Of(rt).Slice(*fruit, knifePosition, knifeForward);
//   if (hull) {
//     engine::SceneObject* lower = hull->CreateLowerHull(*fruit, crossSection);
//     engine::SceneObject* upper = hull->CreateUpperHull(*fruit, crossSection);
//   }
#include <memory>
#include <optional>

#include <glm/vec3.hpp>

#include "engine/assets/material.h"
#include "engine/assets/mesh.h"
#include "engine/scene/scene_object.h"
#include "engine/slicer/mesh_cut.h"

namespace engine {

class Runtime;

// The two parts of a cut, in the cut object's mesh space.
class SlicedHull {
 public:
  std::shared_ptr<Mesh> upperHull;  // on the side the plane's normal points to; cap as last submesh
  std::shared_ptr<Mesh> lowerHull;
  std::shared_ptr<Material> crossSection;  // as given to Slice: the cap's material when none is given below

  // A new object at the root of the loaded scene, named after `original` ("Apple_upper"),
  // carrying the part as its MeshRenderer's mesh: `original`'s materials on its submeshes, the
  // cross-section material on the cap (without one the cap takes the last material), and
  // `original`'s local position, rotation and scale as its own. Null when the part is empty.
  SceneObject* CreateUpperHull(const SceneObject& original,
                               std::shared_ptr<Material> crossSectionMaterial = nullptr) const;
  SceneObject* CreateLowerHull(const SceneObject& original,
                               std::shared_ptr<Material> crossSectionMaterial = nullptr) const;

 private:
  SceneObject* CreateHull(const std::shared_ptr<Mesh>& part, const char* suffix, const SceneObject& original,
                          std::shared_ptr<Material> crossSectionMaterial) const;
};

// A runtime service: it keeps a mesh cutter (and its scratch space) for the runtime's cuts.
class Slicer {
 public:
  explicit Slicer(Runtime&) {}
  static Slicer& Of(Runtime& rt);

  // Cuts the mesh of `object`'s MeshRenderer by the plane through `point` with `normal` (world
  // space). None when the object has no MeshRenderer or it has no mesh, when the plane does not
  // cut the mesh, and (with a warning) when the mesh cannot be cut into closed parts: it or the
  // plane is not finite, or its outline there is open wider than a crack. The object itself is
  // left as it is.
  std::optional<SlicedHull> Slice(const SceneObject& object, glm::vec3 point, glm::vec3 normal,
                                  std::shared_ptr<Material> crossSection = nullptr);

 private:
  std::unique_ptr<MeshCutter> cutter_ =
      std::make_unique<MeshCutter>();  // owns a GLU tessellator: not movable
};

}  // namespace engine
