#pragma once
// The record of one loaded bundle. It stays loaded while its counter (dependents and explicit
// retains) is above zero or while any of its users (held weakly) is alive, and for at least
// minLifeTime seconds after it became ready; after that the manager may dispose of it, which
// unloads the engine bundle, lowers its dependencies' counters and tells its loader.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/bundles/asset_bundle.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "game/bundles/asset_bundle_data.h"
#include "game/bundles/delegate.h"
#include "game/bundles/weak_reference.h"

namespace game {

class AssetBundleInfo;
using OnUnloadedHandler = Delegate<AssetBundleInfo&>;

class AssetBundleInfo {
 public:
  AssetBundleInfo();  // takes its collections from the pools of the current runtime
  virtual ~AssetBundleInfo() = default;
  AssetBundleInfo(const AssetBundleInfo&) = delete;
  AssetBundleInfo& operator=(const AssetBundleInfo&) = delete;

  OnUnloadedHandler onUnloaded;                 // called once, at the end of Dispose
  std::shared_ptr<engine::AssetBundle> bundle;  // null once unloaded, or when the bytes were no bundle
  std::string bundleName;                       // full name in lower case: the manager's key
  std::shared_ptr<AssetBundleData> data;        // the bundle's record of "dep.all"
  float minLifeTime = 5.0f;                     // seconds a ready record stays before it may be unused
  float _readyTime = 0.0f;                      // engine time the lifetime is measured from
  bool _isReady = false;                        // the loader has completed
  std::shared_ptr<engine::Asset> _mainObject;   // first asset of the bundle, loaded on first request
  std::unordered_set<std::shared_ptr<AssetBundleInfo>>*
      deps;                                // what this depends on, once each; null after Dispose
  std::vector<std::string>* depChildren;   // one name per dependent link; null after Dispose
  std::vector<WeakReference>* references;  // the users; null after Dispose

  int32_t refCount() const { return _refCount; }
  void refCount(int32_t value) { _refCount = value; }

  void AddDependency(const std::shared_ptr<AssetBundleInfo>& target);
  void Retain() { ++_refCount; }
  void Release() { --_refCount; }
  // Registers a user; throws std::invalid_argument "Please set the user!" for none.
  void Retain(const WeakReference& owner);
  void Release(const WeakReference& owner);
  void ResetLifeTime();

  bool isReady() const { return _isReady; }
  void isReady(bool ready) { _isReady = ready; }

  virtual std::shared_ptr<engine::Asset> mainObject();
  engine::SceneObject* Instantiate() { return Instantiate(true); }
  virtual engine::SceneObject* Instantiate(bool enable);
  virtual engine::SceneObject* Instantiate(glm::vec3 position, glm::quat rotation, bool enable);

  template <class T>
  std::shared_ptr<T> LoadAsset(const WeakReference& user, std::string_view name) {
    if (!bundle) return nullptr;
    auto asset = bundle->LoadAsset<T>(name);
    if (asset) Retain(user);
    return asset;
  }
  std::shared_ptr<engine::Asset> Require(const WeakReference& user);
  template <class T>
  std::shared_ptr<T> Require(const WeakReference& user) {
    auto asset = std::dynamic_pointer_cast<T>(mainObject());
    if (asset) Retain(user);
    return asset;
  }
  std::shared_ptr<engine::Asset> Require(engine::Component* c, bool autoBindSceneObject);

  int UpdateReference();
  bool isUnused();
  virtual void Dispose();
  void UnloadBundle();
  bool isDisposed() const { return _disposed; }

 private:
  engine::SceneObject* MakeCopy(bool enable, const glm::vec3* position, const glm::quat* rotation);

  int32_t _refCount = 0;  // may go below zero: retains and releases are not bounded
  bool _disposed = false;
};

}  // namespace game
