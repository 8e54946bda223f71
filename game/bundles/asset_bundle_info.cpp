/*
 * Keeps one loaded bundle usable while something needs it and takes it apart afterwards. Two kinds
 * of hold are tracked: a plain counter, raised by each dependent through AddDependency, and a list
 * of weakly held users, pruned when it is counted. Requests for the main asset or a copy of it add
 * such users. Once isUnused answers true the owner may call Dispose, which undoes the dependency
 * links and hands the pooled collections back.
 */
#include "game/bundles/asset_bundle_info.h"

#include <stdexcept>

#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "engine/serial/template.h"
#include "engine/time/time.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/bundles/hash_set_pool.h"
#include "game/bundles/list_pool.h"

namespace game {

AssetBundleInfo::AssetBundleInfo()
    : deps(HashSetPool<std::shared_ptr<AssetBundleInfo>>::Get()),
      depChildren(ListPool<std::string>::Get()),
      references(ListPool<WeakReference>::Get()) {}

// The set insert decides whether the link is new, so a repeated target is counted once and Dispose
// can lower it exactly once. bundleName must already be set, because Dispose searches depChildren
// for that same name.
void AssetBundleInfo::AddDependency(const std::shared_ptr<AssetBundleInfo>& target) {
  if (!target || !deps || !deps->insert(target).second) return;
  target->_refCount += 1;
  if (target->depChildren) target->depChildren->push_back(bundleName);
}

void AssetBundleInfo::Retain(const WeakReference& owner) {
  if (!owner.HasTarget() || !owner.IsAlive()) throw std::invalid_argument("Please set the user!");
  if (!references) return;  // disposed: nothing is tracked any more
  for (const WeakReference& r : *references)
    if (r.SameTarget(owner)) return;
  references->push_back(owner);
}

void AssetBundleInfo::Release(const WeakReference& owner) {
  if (!references) return;
  for (auto it = references->begin(); it != references->end(); ++it) {
    if (it->SameTarget(owner)) {
      references->erase(it);
      return;
    }
  }
}

void AssetBundleInfo::ResetLifeTime() {
  if (_isReady) _readyTime = engine::Time::time();
}

// Nothing is cached when the record is not ready or the bundle lists no assets, so a later call
// tries again.
std::shared_ptr<engine::Asset> AssetBundleInfo::mainObject() {
  if (!_mainObject && _isReady && bundle) {
    const std::vector<std::string> names = bundle->GetAllAssetNames();
    if (!names.empty()) _mainObject = bundle->LoadAsset(names.front());
  }
  return _mainObject;
}

engine::SceneObject* AssetBundleInfo::Instantiate(bool enable) {
  return MakeCopy(enable, nullptr, nullptr);
}

engine::SceneObject* AssetBundleInfo::Instantiate(glm::vec3 position, glm::quat rotation, bool enable) {
  return MakeCopy(enable, &position, &rotation);
}

engine::SceneObject* AssetBundleInfo::MakeCopy(bool enable, const glm::vec3* position,
                                               const glm::quat* rotation) {
  auto tmpl = std::dynamic_pointer_cast<engine::Template>(mainObject());
  if (!tmpl) return nullptr;
  // The template keeps this flag afterwards, as the copy is made from it.
  tmpl->root["active"] = enable;
  engine::SceneObject* copy = nullptr;
  {
    // Placed before any of its components is created, as if made at that place.
    engine::Runtime::BuildScope scope(engine::Runtime::Current());
    copy = engine::Instantiate(*tmpl);
    if (!copy) return nullptr;
    // A null position or rotation leaves that part of the copy's placement as the template gave
    // it.
    if (position) copy->transform().SetPosition(*position);
    if (rotation) copy->transform().SetRotation(*rotation);
  }
  const auto name = tmpl->root.find("name");
  copy->name = name != tmpl->root.end() && name->is_string() ? name->get<std::string>() : copy->name;
  // The copy itself becomes a user, so the bundle stays loaded until the copy is gone.
  Retain(copy);
  return copy;
}

std::shared_ptr<engine::Asset> AssetBundleInfo::Require(const WeakReference& user) {
  Retain(user);
  return mainObject();
}

std::shared_ptr<engine::Asset> AssetBundleInfo::Require(engine::Component* c, bool autoBindSceneObject) {
  // Binding to the scene object keeps the hold when only this component is removed.
  if (autoBindSceneObject && c && c->IsAlive()) return Require(&c->gameObject());
  return Require(WeakReference(c));
}

int AssetBundleInfo::UpdateReference() {
  if (!references) return 0;
  std::erase_if(*references, [](const WeakReference& r) { return !r.IsAlive(); });
  return static_cast<int>(references->size());
}

// The age test is strict: ready at 10 with a minimum of 5, the record is still in use at 15 and
// unused just after.
bool AssetBundleInfo::isUnused() {
  return _isReady && _refCount <= 0 && UpdateReference() == 0 &&
         engine::Time::time() - _readyTime > minLifeTime;
}

void AssetBundleInfo::UnloadBundle() {
  if (bundle) {
    if (AssetBundleManager::enableLog()) {
      engine::Log::Info("Unload : " + (data ? ExportTypeName(data->compositeType) : std::string()) + " >> " +
                        (data ? data->debugName : std::string()));
    }
    bundle->Unload();
  }
  bundle = nullptr;
}

void AssetBundleInfo::Dispose() {
  // A record is disposed once; a second call (a caller holding on to it) changes nothing.
  if (_disposed) return;
  // Set before any teardown, so a call back into Dispose from the handler returns at once.
  _disposed = true;
  UnloadBundle();
  for (const std::shared_ptr<AssetBundleInfo>& d : *deps) {
    if (d->depChildren) {
      auto it = std::find(d->depChildren->begin(), d->depChildren->end(), bundleName);
      if (it != d->depChildren->end()) d->depChildren->erase(it);
    }
    d->_refCount -= 1;
  }
  HashSetPool<std::shared_ptr<AssetBundleInfo>>::Release(deps);
  ListPool<std::string>::Release(depChildren);
  ListPool<WeakReference>::Release(references);
  // Null marks the collections as given back; Retain, Release and UpdateReference test for it
  // before touching them.
  deps = nullptr;
  depChildren = nullptr;
  references = nullptr;
  if (onUnloaded) onUnloaded(*this);
}

}  // namespace game
