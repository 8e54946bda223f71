/*
 * Loads by resource path in two ways: the untyped load keeps its result in objpool, null included,
 * while the template load goes to Resources on each call and puts a new copy in the scene.
 */
#include "game/core/load_manager.h"

#include <typeindex>

#include "engine/assets/resources.h"
#include "engine/serial/registry.h"

namespace game {

std::shared_ptr<engine::Asset> LoadManager::ResPrefebPool(std::string_view path) {
  const std::string key(path);
  auto it = objpool.find(key);
  if (it == objpool.end())
    it = objpool.emplace(key, engine::Runtime::Current().Service<engine::Resources>().Load(path)).first;
  return it->second;
}

engine::SceneObject* LoadManager::InstantiateTemplate(std::string_view resPath) {
  auto source = engine::Runtime::Current().Service<engine::Resources>().Load<engine::Template>(resPath);
  if (!source) throw engine::LoadError("no template at the resource path '" + std::string(resPath) + "'");
  return engine::Instantiate(*source);
}

std::string LoadManager::MissingComponent(std::string_view resPath, const std::type_info& kind) {
  const engine::TypeInfo* info = engine::ComponentRegistry::Global().Find(std::type_index(kind));
  // A kind that is not in the component registry is named by type_info instead, whose text depends
  // on the compiler.
  const std::string name = info ? info->name : kind.name();
  return "the template '" + std::string(resPath) + "' has no " + name + " on its root";
}

}  // namespace game
