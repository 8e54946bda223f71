/*
 * Turns local placements into world ones and back for a tree of transforms. Setters convert world
 * values through the parent and store only local fields; readers pull the parent's cached
 * placement up to date first, then compare stamps and local values to decide whether their own
 * still holds. Matrices and physics poses have separate caches with separate stamp counters.
 * Reparenting relies on both directions: it reads the world placement under the old parent and
 * writes it back under the new one.
 */
#include "engine/scene/transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/runtime.h"
#include "engine/scene/scene_object.h"

namespace engine {
namespace {

// fmod keeps the sign of its input, hence the added turn: -90 becomes 270, while 725 becomes 5.
float Normalise360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 359.9995f) d = 0.0f;  // keep -0.0001 from reading as 359.9999
  return d;
}

}  // namespace

glm::quat EulerToQuat(glm::vec3 degrees) {
  const glm::vec3 r = glm::radians(degrees);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  // The rightmost factor acts first, which gives the z, x, y order.
  return qy * qx * qz;
}

glm::vec3 QuatToEuler(glm::quat rotation) {
  const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  auto at = [&m](int row, int col) { return m[col][row]; };  // glm is column-major
  float x, y, z;
  // For a matrix built as y * x * z, row 1, column 2 holds -sin(x). The other elements read below
  // carry a factor cos(x), which atan2 cancels.
  const float sx = -at(1, 2);
  if (std::abs(sx) < 0.99999f) {
    x = std::asin(std::clamp(sx, -1.0f, 1.0f));
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {
    // Looking straight up or down, cos(x) is near zero and y and z turn about the same axis, so
    // only their combination can be recovered. All of it goes to y: (90, 30, 10) reads back as
    // about (90, 20, 0), the same rotation.
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-at(2, 0), at(0, 0));
    z = 0.0f;
  }
  const glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
  return {Normalise360(d.x), Normalise360(d.y), Normalise360(d.z)};
}

glm::vec3 Transform::localEulerAngles() const {
  return QuatToEuler(localRotation);
}
void Transform::SetLocalEulerAngles(glm::vec3 degrees) {
  localRotation = EulerToQuat(degrees);
}
glm::vec3 Transform::eulerAngles() const {
  return QuatToEuler(rotation());
}
void Transform::SetEulerAngles(glm::vec3 degrees) {
  SetRotation(EulerToQuat(degrees));
}

glm::mat4 Transform::LocalMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition);
  m *= glm::mat4_cast(localRotation);
  return glm::scale(m, localScale);
}

const Transform::WorldCache& Transform::World() const {
  // Main thread only, like the rest of the scene: a plain counter is enough.
  static uint64_t lastStamp = 0;
  // The parent is refreshed first, up to the root, so even a cache hit costs a walk up the
  // ancestors. If a parent's stamp went from 5 to 9, a child holding parentStamp 5 misses here and
  // is made again.
  const WorldCache* p = parent_ ? &parent_->World() : nullptr;
  WorldCache& w = world_;
  if (w.stamp != 0 && w.parent == parent_ && w.parentStamp == (p ? p->stamp : 0) &&
      w.position == localPosition && w.localRotation == localRotation && w.scale == localScale)
    return w;
  // The same arithmetic as walking the parents every time, so a cached value is the value.
  const glm::mat4 local = LocalMatrix();
  if (p) {
    w.matrix = p->matrix * local;
    w.rotation = p->rotation * localRotation;
    w.lossyScale = p->lossyScale * localScale;
  } else {
    w.matrix = local;
    w.rotation = localRotation;
    w.lossyScale = localScale;
  }
  w.position = localPosition;
  w.localRotation = localRotation;
  w.scale = localScale;
  w.parent = parent_;
  w.parentStamp = p ? p->stamp : 0;
  // Incremented before use, so the first stamp is 1 and 0 stays free to mean never made, or no
  // parent.
  w.stamp = ++lastStamp;
  return w;
}

namespace {
uint64_t g_lastReadScope = 0;
}  // namespace

Transform::PoseReadScope::PoseReadScope() {
  // A fresh number for each scope, so a check made in an earlier scope cannot match this one.
  readScope_ = ++g_lastReadScope;
}
Transform::PoseReadScope::~PoseReadScope() {
  // Resets to none rather than to a previous scope, which is why scopes must not nest: closing an
  // inner one would end the outer one's shortcut.
  readScope_ = 0;
}

const Transform::Pose& Transform::MakeWorldPose() const {
  static uint64_t lastStamp = 0;
  PoseCache& c = pose_;
  c.checkedIn = readScope_;
  const PoseCache* p = parent_ ? &parent_->pose_ : nullptr;
  // Must run before the parent's stamp and pose are read below; p points at the live cache that
  // this call may rewrite.
  if (parent_) parent_->worldPose();
  if (c.stamp != 0 && c.parent == parent_ && c.parentStamp == (p ? p->stamp : 0) &&
      c.position == localPosition && c.localRotation == localRotation && c.scale == localScale)
    return c.pose;
  // The offset is scaled, then rotated, then moved. With a parent at (10, 0, 0), scale 2, turned
  // 90 degrees about y, local (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (10, 0, -2).
  if (p)
    c.pose = {p->pose.position + p->pose.rotation * (p->pose.scale * localPosition),
              p->pose.rotation * localRotation, p->pose.scale * localScale};
  else
    c.pose = {localPosition, localRotation, localScale};
  c.position = localPosition;
  c.localRotation = localRotation;
  c.scale = localScale;
  c.parent = parent_;
  c.parentStamp = p ? p->stamp : 0;
  c.stamp = ++lastStamp;
  return c.pose;
}

const glm::mat4& Transform::worldToLocalMatrix() const {
  const WorldCache& w = World();
  if (w.inverseStamp != w.stamp) {
    world_.inverse = glm::inverse(w.matrix);
    world_.inverseStamp = w.stamp;
  }
  return w.inverse;
}

// Goes through the parent's matrix, so this transform's own cache is neither needed nor refreshed.
glm::vec3 Transform::position() const {
  return parent_ ? glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition, 1.0f)) : localPosition;
}

void Transform::SetPosition(glm::vec3 world) {
  localPosition = parent_ ? glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(world, 1.0f)) : world;
}

glm::quat Transform::rotation() const {
  return World().rotation;
}

void Transform::SetRotation(glm::quat world) {
  // World rotation is parent * local, so the parent's inverse goes on the left. Normalising stops
  // rounding error from building up over repeated writes.
  localRotation = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : world;
}

void Transform::SetPositionAndRotation(glm::vec3 world, glm::quat worldRotation) {
  if (!parent_) {
    localPosition = world;
    localRotation = worldRotation;
    return;
  }
  // The same arithmetic as the two calls: the parent's placement does not depend on this object.
  const glm::mat4& toLocal = parent_->worldToLocalMatrix();
  const glm::quat parentRotation = parent_->world_.rotation;  // made by the call above
  localPosition = glm::vec3(toLocal * glm::vec4(world, 1.0f));
  localRotation = glm::normalize(glm::inverse(parentRotation) * worldRotation);
}

glm::vec3 Transform::lossyScale() const {
  return World().lossyScale;
}

glm::vec3 Transform::TransformPoint(glm::vec3 local) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(glm::vec3 world) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1.0f));
}

void Transform::Rotate(glm::vec3 degrees) {
  // Multiplying on the right turns about the object's own axes; on the left it would turn about
  // the parent's.
  localRotation = glm::normalize(localRotation * EulerToQuat(degrees));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && (parent == this || parent->IsChildOf(*this))) return;  // would make a cycle
  // World placement is only worked out when it is to be kept.
  const glm::vec3 worldPos = worldPositionStays ? position() : glm::vec3(0.0f);
  const glm::quat worldRot = worldPositionStays ? rotation() : glm::quat(1, 0, 0, 0);
  const glm::vec3 worldScale = worldPositionStays ? lossyScale() : glm::vec3(1.0f);
  // Like the world values above, this has to be read before the links change.
  const bool wasActive = owner_->activeInHierarchy();

  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  // Called after parent_ is set, since it reads the new parent to take over its scene.
  owner_->OnParentChanged();

  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
    // Divides out the new parent's scale per axis: world scale 6 under a parent of 2 gives local
    // 3. A zero parent axis cannot be divided out, so the world value is stored there instead.
    localScale = glm::vec3(ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                           ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                           ps.z != 0 ? worldScale.z / ps.z : worldScale.z);
  }
  if (Runtime* rt = Runtime::CurrentOrNull()) rt->HierarchyActivityChanged(*owner_, wasActive);
}

// Each part matches the first direct child of that name, active or not, without backtracking: with
// two children named "a", "a/b" searches only the first. An empty path returns this transform, and
// a trailing slash changes nothing.
Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (const Transform* child : at->children_) {
      if (child->owner_->name == part) {
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
  }
  return const_cast<Transform*>(at);
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// A transform counts as a child of itself, since the walk starts at this.
bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

}  // namespace engine
