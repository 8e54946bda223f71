#pragma once
// Colliders give a scene object a shape in the physics world. A collider is solid or a trigger;
// a trigger reports entries (OnTriggerEnter on every component of both objects) instead of
// pushing bodies apart. A collider moves with the Rigidbody of its own object; without one it is
// a static collider that still follows its transform every step.
//
// Enabling puts a collider into the world (built at the next physics step); disabling,
// deactivating or destroying takes it out at once and ends its trigger pairs.
#include <cstdint>
#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/assets/mesh.h"
#include "engine/scene/component.h"
#include "engine/serial/registry.h"

class btCollisionShape;
class btCollisionObject;

namespace engine {

class BoxCollider;
class PhysicsWorld;
class Rigidbody;

class Collider : public Component {
 public:
  Collider();  // out of line, like the destructor: Bullet's types stay incomplete here
  ~Collider() override;

  bool isTrigger = false;

  // The enabled Rigidbody on this collider's object, or null (a static collider).
  Rigidbody* attachedRigidbody() const { return attached_; }
  // World-space box around the collider as the physics world last placed it (before its first
  // step: as the transform places it now).
  Bounds bounds() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

  // The shape for the given world scale; null when there is nothing to collide with (a mesh
  // collider without a mesh). `dynamicBody`: the shape will move a dynamic rigid body.
  virtual std::unique_ptr<btCollisionShape> MakeShape(glm::vec3 scale, bool dynamicBody) = 0;
  // True when the shape built last no longer matches the collider's fields, scale or mesh.
  virtual bool ShapeOutdated(glm::vec3 scale, bool dynamicBody) const = 0;
  // Centre of the shape in the object's own space.
  virtual glm::vec3 Center() const { return glm::vec3(0.0f); }
  // Local-space box of the shape from the collider's fields, for bounds() before it is built.
  virtual Bounds LocalBounds() const = 0;

  // The mesh of the object's MeshRenderer, or null.
  std::shared_ptr<Mesh> RendererMesh() const;

  template <class T>
  static void DescribeCollider(TypeBuilder<T>& t) {
    t.Field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger));
  }

 private:
  friend class PhysicsWorld;
  friend class Rigidbody;
  friend struct PhysicsFilter;

  // Bookkeeping of the physics world (valid while registered).
  PhysicsWorld* world_ = nullptr;  // set while the collider is registered with a world
  size_t index_ = 0;               // position in the world's collider list
  uint32_t id_ = 0;                // stable per world, orders pairs deterministically; 0: none yet
  uint32_t membership_ = 0;        // advanced at every removal, so stale pair entries are dropped
  Rigidbody* attached_ = nullptr;  // the registered Rigidbody of the same object
  Rigidbody* body_ = nullptr;      // the Rigidbody whose Bullet body carries this shape, if any
  const BoxCollider* box_ = nullptr;  // this, when a box: the step's checks then call nothing
  bool needsBuild_ = false;        // shape and Bullet object to be (re)made at the next step
  bool inBullet_ = false;          // own object_ is in the Bullet world
  bool builtTrigger_ = false;      // isTrigger as last built
  uint64_t builtFilter_ = 0;       // group and mask as last added
  bool boxStale_ = false;          // moved since Bullet's broadphase box was last made
  float boxRadius_ = 0.0f;         // reach of the built shape from the Bullet object's origin
  glm::vec3 lastPosition_{0.0f};   // pose last given to Bullet (own object only)
  glm::quat lastRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  std::unique_ptr<btCollisionShape> shape_;
  std::unique_ptr<btCollisionObject> object_;  // used when no Rigidbody carries the shape
};

}  // namespace engine
