#pragma once
// What a pool is made from: a loaded template (prefab) or a live scene object used as one.
// Pools are keyed on the template's identity, never on its contents: two templates read from the
// same file twice are two pools. A loaded template is held by shared_ptr so that its address (the
// key) cannot be reused by another template while the pool exists; a live object is held by a
// handle, whose slot and generation stay unique even after the object is destroyed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/serial/template.h"

namespace game {

class PoolTemplate {
 public:
  // Identity of a template, usable as a map key after the template itself is gone.
  struct Key {
    const void* prefab = nullptr;  // the loaded template's address, or null for a live one
    uint64_t object = 0;           // slot and generation of the live object, or 0
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.prefab) ^ (std::hash<uint64_t>()(k.object) * 0x9e3779b97f4a7c15ull);
    }
  };

  PoolTemplate() = default;
  PoolTemplate(std::nullptr_t) {}  // NOLINT: implicit, "no template"
  PoolTemplate(std::shared_ptr<const engine::Template> prefab) : prefab_(std::move(prefab)) {}  // NOLINT
  PoolTemplate(const std::shared_ptr<engine::Template>& prefab) : prefab_(prefab) {}            // NOLINT
  PoolTemplate(engine::SceneObject* live) : live_(live) {}                                      // NOLINT
  PoolTemplate(engine::Handle<engine::SceneObject> live) : live_(live) {}                       // NOLINT

  // True when no template was given. A live object passed by pointer after it was destroyed is
  // none; one passed by handle keeps its identity, so its pool can still be reached.
  bool IsNone() const { return !prefab_ && live_.Slot() == 0; }
  Key key() const;

  const std::shared_ptr<const engine::Template>& prefab() const { return prefab_; }
  // The live template, or null for a loaded one or once the live object is destroyed.
  engine::SceneObject* live() const { return live_.Get(); }
  // Whether copies can still be made (a live template may have been destroyed since).
  bool CanInstantiate() const { return prefab_ || live_; }

  // A copy at the root of the scene, in the template's own active state; null when none can be made.
  engine::SceneObject* Instantiate() const;
  // `count` copies at the root of the scene, each handed to `made` as it is made, inactive from
  // the start so that none of their components is created before the copy is first spawned.
  // Loaded templates are left untouched; a live template is deactivated while it is copied (a
  // copy takes its source's active state) and restored after. Stops early if no copy can be made.
  void InstantiateInactive(int count, const std::function<void(engine::SceneObject&)>& made) const;

 private:
  std::shared_ptr<const engine::Template> prefab_;
  engine::Handle<engine::SceneObject> live_;
};

}  // namespace game
