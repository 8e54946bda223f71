#pragma once
// The template cache: the one entry point for loading templates and tables by resource path.
//
//   auto table = std::static_pointer_cast<engine::ConfigAsset>(LoadManager::Instance().ResPrefebPool(path));
//   engine::SceneObject* obstacle =
//   LoadManager::Instance().ResPrefebPool<engine::SceneObject>("Prefab/Food_0"); ParticleBase* effect =
//   LoadManager::Instance().ResPrefebPool<ParticleBase>("Particles/Particale");
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "engine/scene/runtime.h"
#include "engine/serial/asset.h"
#include "game/core/singleton.h"

namespace game {

class LoadManager : public Singleton<LoadManager> {
 public:
  // Untyped loads by path; a path with nothing behind it is kept as null and never tried again.
  std::unordered_map<std::string, std::shared_ptr<engine::Asset>> objpool;
  // Made empty with the cache; nothing fills or reads it yet.
  std::unordered_map<std::string, engine::Handle<engine::SceneObject>> gameobjpool;

  // The asset at `path` (a template, a config asset, a material), loaded from storage on the
  // first request and served from the cache afterwards; null when there is none.
  std::shared_ptr<engine::Asset> ResPrefebPool(std::string_view path);

  // A new instance of the template at `resPath`, at the root of the scene, on every call:
  // the copy's root object (T = engine::SceneObject) or its root's component of kind T.
  // Throws engine::LoadError when there is no such template, or when its root has no T (the
  // copy is then destroyed again).
  template <class T>
  T* ResPrefebPool(std::string_view resPath) {
    engine::SceneObject* copy = InstantiateTemplate(resPath);
    if constexpr (std::is_same_v<T, engine::SceneObject>) {
      return copy;
    } else {
      static_assert(std::is_base_of_v<engine::Component, T>, "T is a scene object or a component kind");
      if (T* component = copy->GetComponent<T>()) return component;
      engine::Destroy(copy);
      throw engine::LoadError(MissingComponent(resPath, typeid(T)));
    }
  }

 private:
  engine::SceneObject* InstantiateTemplate(std::string_view resPath);
  static std::string MissingComponent(std::string_view resPath, const std::type_info& kind);
};

}  // namespace game
