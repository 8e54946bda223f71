#pragma once
// A mesh collider: the convex hull of a mesh, or its triangles when not convex. The mesh is the
// one given, else that of the object's MeshRenderer. Bullet cannot move triangle meshes as
// dynamic bodies, so on a dynamic Rigidbody a non-convex mesh collider uses the hull (with a
// warning). A changed mesh (a new one, or the same one edited) is rebuilt at the next step.
#include <memory>

#include "engine/physics/collider.h"

class btTriangleMesh;

namespace engine {

class MeshCollider final : public Collider {
 public:
  MeshCollider();
  ~MeshCollider() override;

  bool convex = false;
  std::shared_ptr<Mesh> mesh;  // null: the MeshRenderer's mesh

  static void Describe(TypeBuilder<MeshCollider>& t) {
    DescribeCollider(t);
    t.Field("convex", &MeshCollider::convex).Field("mesh", &MeshCollider::mesh);
  }

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(glm::vec3 scale, bool dynamicBody) override;
  bool ShapeOutdated(glm::vec3 scale, bool dynamicBody) const override;
  Bounds LocalBounds() const override;

 private:
  std::shared_ptr<Mesh> SourceMesh() const { return mesh ? mesh : RendererMesh(); }

  std::shared_ptr<Mesh> builtMesh_;  // kept, so a new mesh at the same address still reads as new
  uint64_t builtVersion_ = 0;
  bool builtConvex_ = false;
  bool builtDynamic_ = false;
  glm::vec3 builtScale_{0.0f};
  bool warnedConcave_ = false;
  std::unique_ptr<btTriangleMesh> triangles_;  // the triangles a concave shape refers to
};

}  // namespace engine
