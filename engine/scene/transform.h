#pragma once
// Placement of a scene object: local position, rotation and scale relative to its parent.
// World values are derived on demand by walking up the parents (trees are shallow here).
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& gameObject() const { return *owner_; }

  glm::vec3 localPosition{0.0f};
  glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale{1.0f};

  // Euler angles in degrees, applied z, then x, then y (the usual game-engine order);
  // readings are normalised to [0, 360).
  glm::vec3 localEulerAngles() const;
  void SetLocalEulerAngles(glm::vec3 degrees);
  glm::vec3 eulerAngles() const;
  void SetEulerAngles(glm::vec3 degrees);

  glm::vec3 position() const;
  void SetPosition(glm::vec3 world);
  glm::quat rotation() const;
  void SetRotation(glm::quat world);
  glm::vec3 lossyScale() const;

  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

  glm::mat4 LocalMatrix() const;
  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  glm::vec3 TransformPoint(glm::vec3 local) const;
  glm::vec3 InverseTransformPoint(glm::vec3 world) const;
  glm::vec3 TransformDirection(glm::vec3 local) const { return rotation() * local; }

  // Rotates by Euler degrees about the object's own axes.
  void Rotate(glm::vec3 degrees);

  Transform* parent() const { return parent_; }
  // With worldPositionStays the object keeps its world placement; without, its local values.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  const std::vector<Transform*>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  Transform* GetChild(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  Transform* Find(std::string_view path) const;  // "a/b/c" among descendants, by name
  Transform& root();
  bool IsChildOf(const Transform& ancestor) const;

 private:
  friend class SceneObject;
  friend class Runtime;
  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;  // in order; a destroyed child is removed at once
};

glm::quat EulerToQuat(glm::vec3 degrees);
glm::vec3 QuatToEuler(glm::quat rotation);

}  // namespace engine
