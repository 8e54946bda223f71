#pragma once
// Placement of a scene object: local position, rotation and scale relative to its parent.
// World values are derived on demand and cached: a transform keeps its world placement with the
// local values and the parent's placement it was made from, and makes it again only when one of
// them changed. The local values are plain fields that anyone may write, so the check compares
// them (ten floats) rather than trusting a flag; a parent's placement carries a stamp that is
// new every time it is made, so a child sees a moved parent without being told.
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
  // SetPosition, then SetRotation, asking the parent's placement once.
  void SetPositionAndRotation(glm::vec3 world, glm::quat worldRotation);
  glm::vec3 lossyScale() const;

  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

  glm::mat4 LocalMatrix() const;
  const glm::mat4& localToWorldMatrix() const { return World().matrix; }
  // The inverse, made at most once per world placement (a step's write-back sets the positions
  // of several falling pieces under one moving fruit).
  const glm::mat4& worldToLocalMatrix() const;
  glm::vec3 TransformPoint(glm::vec3 local) const;
  glm::vec3 InverseTransformPoint(glm::vec3 world) const;
  glm::vec3 TransformDirection(glm::vec3 local) const { return rotation() * local; }

  // The world placement composed the way physics composes it (position, rotation, lossy scale;
  // no shear), cached with the rest.
  struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
  };
  // Changes whenever the pose is made again: the same stamp, the same pose.
  uint64_t worldPoseStamp() const { return pose_.stamp; }
  const Pose& worldPose() const {
    // Already checked in the open read scope: most reads of a step (siblings under one parent).
    if (readScope_ != 0 && pose_.checkedIn == readScope_ && pose_.stamp != 0) return pose_.pose;
    return MakeWorldPose();
  }

  // While one of these is open, a pose checked once inside it is taken as it is: for passes that
  // read many poses of one tree and move nothing (the physics sync before a step). Not nested.
  class PoseReadScope {
   public:
    PoseReadScope();
    ~PoseReadScope();
    PoseReadScope(const PoseReadScope&) = delete;
    PoseReadScope& operator=(const PoseReadScope&) = delete;
  };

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
  struct WorldCache {
    glm::mat4 matrix{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 lossyScale{1.0f};
    // What it was made from: valid only while these still hold.
    glm::vec3 position{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    const Transform* parent = nullptr;
    uint64_t parentStamp = 0;
    uint64_t stamp = 0;  // unique per making, across all transforms; 0: never made
    glm::mat4 inverse{1.0f};
    uint64_t inverseStamp = 0;  // the stamp `inverse` was made for
  };
  const WorldCache& World() const;
  const Pose& MakeWorldPose() const;
  static inline uint64_t readScope_ = 0;  // the open read scope, 0: none

  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;  // in order; a destroyed child is removed at once
  mutable WorldCache world_;
  // The physics form, kept apart: physics and drawing each pay only for their own.
  struct PoseCache {
    Pose pose;
    glm::vec3 position{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    const Transform* parent = nullptr;
    uint64_t parentStamp = 0;
    uint64_t stamp = 0;
    uint64_t checkedIn = 0;  // the read scope that last checked it
  };
  mutable PoseCache pose_;
};

glm::quat EulerToQuat(glm::vec3 degrees);
glm::vec3 QuatToEuler(glm::quat rotation);

}  // namespace engine
