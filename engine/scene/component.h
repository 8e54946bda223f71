#pragma once
// Components give scene objects their behaviour. The runtime calls the lifecycle methods below,
// only while the object is active in the hierarchy and the component enabled:
//   Awake (created)  -> OnEnable -> Start (next frame, before anything else) ->
//   FixedUpdate (per physics step) / OnTriggerEnter / Update (per frame) -> OnDisable -> OnDestroy
#include <cstdint>
#include <string>
#include <string_view>
#include <typeindex>

#include "engine/scene/object.h"

namespace engine {

class SceneObject;
class Transform;
class Collider;

class Component : public Object {
 public:
  SceneObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  bool HasStarted() const { return started_; }

  template <class T>
  T* GetComponent() const;

  // The registered type name ("Enemy", "Rigidbody"), or the C++ name when unregistered.
  virtual std::string_view TypeName() const;

 protected:
  friend class Runtime;
  friend class SceneObject;
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  // The base versions do nothing but tell the runtime so: a component whose kind has no
  // per-frame or per-step work of its own leaves the runtime's call lists after its first call
  // (most components: transforms' rects, colliders, meshes, texts), and the frame walks only the
  // rest. An override must not call these.
  virtual void Update() { wantsUpdate_ = false; }
  virtual void FixedUpdate() { wantsFixedUpdate_ = false; }
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnDestroy() {}

 public:
  // Called by the physics system with the other collider of a new contact.
  void DeliverTriggerEnter(Collider& other);

 private:
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;         // Awake has run
  bool enableNotified_ = false; // OnEnable ran and OnDisable has not since
  bool started_ = false;        // Start has run (or been attempted)
  bool startQueued_ = false;    // waiting in the runtime's pending-start list
  bool wantsUpdate_ = true;      // false once the base Update ran: its kind has none
  bool wantsFixedUpdate_ = true; // the same for FixedUpdate
};

// The component registry names each kind once; TypeName answers with that name.
void SetComponentTypeName(std::type_index type, std::string name);

}  // namespace engine
