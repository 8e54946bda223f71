/*
 * Handles activation, component attachment and scene membership for scene objects, and keeps a
 * process-wide table of 32 layer names. Creation, switching and attachment go through whichever
 * runtime is current: the object records its own change first, then the runtime is told and does
 * the follow-up work.
 */
#include "engine/scene/scene_object.h"

#include <array>

#include "engine/scene/runtime.h"

namespace engine {

SceneObject::SceneObject(std::string objectName) : name(std::move(objectName)) {}
SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name) { return Runtime::Current().CreateObject(std::move(name)); }

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active || !IsAlive()) return;
  // Read before the flag changes, because the runtime is handed the old hierarchy state along with
  // the object.
  const bool was = activeInHierarchy_;
  activeSelf_ = active;
  Runtime::Current().HierarchyActivityChanged(*this, was);
}

int SceneObject::sceneIndex() const {
  const Transform* t = &transform_;
  while (t->parent()) t = t->parent();
  return t->gameObject().sceneIndex_;
}

Component* SceneObject::AttachComponent(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->owner_ = this;
  components_.push_back(std::move(component));
  ++componentsVersion_;
  // Told last, so the owner, the list and the version are in place for whatever the runtime does
  // with the component.
  Runtime::Current().ComponentAttached(*raw);
  return raw;
}

void SceneObject::OnParentChanged() {
  // A root that moves under a parent takes the parent's scene; one that leaves keeps its own.
  if (const Transform* p = transform_.parent()) sceneIndex_ = p->gameObject().sceneIndex();
}

namespace {
std::array<std::string, 32>& LayerNames() {
  static std::array<std::string, 32> names = [] {
    std::array<std::string, 32> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
  }();
  return names;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
  const auto& names = LayerNames();
  // Unnamed slots are skipped, so an empty name gives -1; if two layers share a name, the lower
  // index wins.
  for (int i = 0; i < 32; ++i)
    if (!names[i].empty() && names[i] == name) return i;
  return -1;
}

std::string Layers::LayerToName(int layer) { return layer >= 0 && layer < 32 ? LayerNames()[layer] : std::string(); }

void Layers::SetLayerName(int layer, std::string name) {
  if (layer >= 0 && layer < 32) LayerNames()[layer] = std::move(name);
}

}  // namespace engine
