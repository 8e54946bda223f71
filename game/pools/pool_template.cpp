#include "game/pools/pool_template.h"

namespace game {

PoolTemplate::Key PoolTemplate::key() const {
  if (prefab_) return Key{prefab_.get(), 0};
  return Key{nullptr, (uint64_t(live_.Slot()) << 32) | live_.Generation()};
}

engine::SceneObject* PoolTemplate::Instantiate() const {
  if (prefab_) return engine::Instantiate(*prefab_, nullptr);
  if (engine::SceneObject* live = live_.Get()) return engine::Instantiate(*live, nullptr);
  return nullptr;
}

void PoolTemplate::InstantiateInactive(int count,
                                       const std::function<void(engine::SceneObject&)>& made) const {
  if (count <= 0) return;
  if (prefab_) {
    // The shared template may be in use elsewhere (a template cache), so it is not edited even
    // for a moment: the copies come from a private variant whose root starts inactive.
    engine::Template inactive;
    inactive.path = prefab_->path;
    inactive.root = prefab_->root;
    inactive.assets = prefab_->assets;
    inactive.root["active"] = false;
    for (int i = 0; i < count; ++i) made(*engine::Instantiate(inactive, nullptr));
    return;
  }
  engine::SceneObject* live = live_.Get();
  if (!live) return;
  struct Restore {
    engine::Handle<engine::SceneObject> object;
    bool active;
    ~Restore() {
      if (object) object->SetActive(active);
    }
  } restore{live, live->activeSelf()};
  live->SetActive(false);
  for (int i = 0; i < count; ++i) {
    engine::SceneObject* copy = restore.object ? engine::Instantiate(*restore.object, nullptr) : nullptr;
    if (!copy) return;
    made(*copy);
  }
}

}  // namespace game
