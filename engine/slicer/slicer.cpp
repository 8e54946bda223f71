#include "engine/slicer/slicer.h"

#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "engine/render/mesh_renderer.h"
#include "engine/scene/runtime.h"

namespace engine {

Slicer& Slicer::Of(Runtime& rt) {
  return rt.Service<Slicer>();
}

std::optional<SlicedHull> Slicer::Slice(const SceneObject& object, glm::vec3 point, glm::vec3 normal,
                                        std::shared_ptr<Material> crossSection) {
  const MeshRenderer* renderer = object.GetComponent<MeshRenderer>();
  if (!renderer || !renderer->mesh) return std::nullopt;
  // The plane into the mesh's space: points by the inverse placement, the normal by the
  // transpose (it is the gradient of the distance), which keeps the upper side the upper side
  // under any scale, even a mirroring one.
  const glm::mat4 toWorld = object.transform().localToWorldMatrix();
  const glm::mat4 toLocal = glm::inverse(toWorld);
  CutPlane plane;
  plane.point = glm::vec3(toLocal * glm::vec4(point, 1.0f));
  plane.normal = glm::transpose(glm::mat3(toWorld)) * normal;
  std::optional<MeshCut> cut = cutter_->Cut(*renderer->mesh, plane);
  if (!cut) return std::nullopt;
  SlicedHull hull;
  hull.upperHull = std::move(cut->upper);
  hull.lowerHull = std::move(cut->lower);
  hull.crossSection = std::move(crossSection);
  return hull;
}

SceneObject* SlicedHull::CreateUpperHull(const SceneObject& original,
                                         std::shared_ptr<Material> crossSectionMaterial) const {
  return CreateHull(upperHull, "_upper", original, std::move(crossSectionMaterial));
}

SceneObject* SlicedHull::CreateLowerHull(const SceneObject& original,
                                         std::shared_ptr<Material> crossSectionMaterial) const {
  return CreateHull(lowerHull, "_lower", original, std::move(crossSectionMaterial));
}

SceneObject* SlicedHull::CreateHull(const std::shared_ptr<Mesh>& part, const char* suffix,
                                    const SceneObject& original,
                                    std::shared_ptr<Material> crossSectionMaterial) const {
  if (!part || part->triangleCount() == 0) return nullptr;
  if (!crossSectionMaterial) crossSectionMaterial = crossSection;

  SceneObject* hull = SceneObject::Create(original.name + suffix);
  const Transform& from = original.transform();
  Transform& to = hull->transform();
  to.localPosition = from.localPosition;
  to.localRotation = from.localRotation;
  to.localScale = from.localScale;

  // One material per source submesh, as the original draws it, then the cap's.
  auto* renderer = hull->AddComponent<MeshRenderer>();
  renderer->mesh = part;
  const MeshRenderer* source = original.GetComponent<MeshRenderer>();
  const size_t capIndex = part->submeshes.size() - 1;
  for (size_t i = 0; source && i < capIndex; ++i) renderer->materials.push_back(source->MaterialFor(i));
  if (crossSectionMaterial) renderer->materials.push_back(std::move(crossSectionMaterial));
  return hull;
}

}  // namespace engine
