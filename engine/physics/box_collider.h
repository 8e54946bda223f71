#pragma once
// A box collider. Added at run time to an object whose MeshRenderer has a mesh, it fits the mesh's
// bounds; from a template it takes the template's centre and size (and fits the mesh when the
// template gives neither).
#include <glm/vec3.hpp>

#include "engine/physics/collider.h"

namespace engine {

class BoxCollider final : public Collider {
 public:
  glm::vec3 center{0.0f};  // in the object's own space
  glm::vec3 size{1.0f};    // full edge lengths, in the object's own space

  static void Describe(TypeBuilder<BoxCollider>& t);

 protected:
  void Awake() override;
  std::unique_ptr<btCollisionShape> MakeShape(glm::vec3 scale, bool dynamicBody) override;
  bool ShapeOutdated(glm::vec3 scale, bool dynamicBody) const override;
  glm::vec3 Center() const override { return center; }
  Bounds LocalBounds() const override { return {center, size * 0.5f}; }

 private:
  friend class PhysicsWorld;
  bool fitToMesh_ = true;  // cleared when a template gives the centre or the size
  glm::vec3 builtSize_{0.0f};
  glm::vec3 builtScale_{0.0f};
};

}  // namespace engine
