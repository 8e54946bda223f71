#pragma once
// A scene object: name, tag, engine layer, active flag, a transform and its components.
// Objects are made by the runtime (SceneObject::Create, instantiation, scene loads) and owned by it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/transform.h"

namespace engine {

class SceneObject final : public Object {
 public:
  ~SceneObject() override;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;  // engine layer 0..31

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }
  // Scene the object belongs to: the loaded scene's index, or -1 once it survives scene changes.
  int sceneIndex() const;

  // Adds a component and, on an active object, runs Awake and OnEnable before returning.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    AttachComponent(std::move(owned));
    return raw;
  }
  Component* AttachComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (c->IsAlive())
        if (T* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (c->IsAlive())
        if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  // Self first, then descendants depth first; inactive objects only when includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const Transform* child : transform_.children())
      if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents<T>(out);
    for (const Transform* child : transform_.children())
      child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    GetComponentsInChildren<T>(out, includeInactive);
    return out;
  }
  // Self first, then ancestors.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
      const SceneObject& o = t->gameObject();
      if (!includeInactive && !o.activeInHierarchy_) continue;
      if (T* c = o.GetComponent<T>()) return c;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Moves on whenever a component is added or destroyed: what was found among the components
  // under one count is still there, alive, while the count stays.
  uint32_t componentsVersion() const { return componentsVersion_; }

  // A new, active object at the root of the current runtime's loaded scene.
  static SceneObject* Create(std::string name = "GameObject");

 private:
  friend class Runtime;
  friend class Transform;
  explicit SceneObject(std::string objectName);
  void OnParentChanged();

  Transform transform_{*this};
  std::vector<std::unique_ptr<Component>> components_;
  uint32_t componentsVersion_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;  // cached: activeSelf of this object and every ancestor
  int sceneIndex_ = 0;             // meaningful on roots; children read their root's
};

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

// Engine layers 0..31 by name. "Default" is 0 and "UI" is 5; the game names its own.
class Layers {
 public:
  static int NameToLayer(std::string_view name);  // -1 when no layer has that name
  static std::string LayerToName(int layer);      // empty for an unnamed layer
  static void SetLayerName(int layer, std::string name);
};

}  // namespace engine
