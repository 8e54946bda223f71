#pragma once
// A reference that does not keep its target alive: to a scene object or component (through a
// checked handle, absent once destroyed) or to a shared object such as an asset (absent once
// its last holder let go).
#include <memory>

#include "engine/scene/object.h"

namespace game {

class WeakReference {
 public:
  WeakReference() = default;
  WeakReference(std::nullptr_t) {}
  WeakReference(engine::Object* object)  // NOLINT: implicit, like the pointer it stands for
      : object_(object), key_(object), isObject_(object != nullptr) {}
  template <class T>
  WeakReference(const std::shared_ptr<T>& shared)  // NOLINT
      : shared_(std::static_pointer_cast<const void>(std::shared_ptr<const T>(shared))), key_(shared.get()) {}

  // Whether a target was given at all (a destroyed one counts).
  bool HasTarget() const { return key_ != nullptr; }
  // Whether the target is still there.
  bool IsAlive() const { return isObject_ ? static_cast<bool>(object_) : !shared_.expired(); }
  // The same target: one object slot and generation, or one live shared object.
  bool SameTarget(const WeakReference& other) const {
    if (isObject_ != other.isObject_ || key_ != other.key_ || !key_) return false;
    if (isObject_) return object_ == other.object_;
    return !shared_.expired() && !other.shared_.expired();
  }

 private:
  engine::Handle<engine::Object> object_;
  std::weak_ptr<const void> shared_;
  const void* key_ = nullptr;  // identity of the target; never dereferenced
  bool isObject_ = false;
};

}  // namespace game
