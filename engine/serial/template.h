#pragma once
// Templates (prefabs) and scenes: object trees in JSON.
//
//   {"name": "Food_2", "tag": "Untagged", "layer": 8, "active": true,
//    "transform": {"position": [0, 0, 1000], "euler": [0, 90, 0], "scale": [1, 1, 1]},
//    "components": [{"type": "Enemy", "Distance": 3.0}],
//    "children": [{"name": "Piece_0", ...}]}
//
// A reference to an object of the same tree is {"ref": "Piece_0"} (a path of child names from the
// template's root, "" for the root itself, "#2" for the third child); to a component, add
// "component": "Kind". A scene is {"objects": [tree, ...]} where a tree may also be
// {"prefab": "Prefab/Food_1", ...overrides of name, tag, layer, active, transform}.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/scene/runtime.h"
#include "engine/serial/asset.h"

namespace engine {

class Template;
using PrefabLookup = std::function<std::shared_ptr<Template>(std::string_view path)>;

class Template final : public Asset {
 public:
  nlohmann::json root;
  // Assets the tree refers to (meshes, materials), loaded once when the template was checked.
  std::unordered_map<std::string, std::shared_ptr<Asset>> assets;

  // Parses and checks a tree: every component kind known, every field of the right type, every
  // reference resolving, every asset present. Throws LoadError naming the file and the field.
  static std::shared_ptr<Template> FromJson(nlohmann::json tree, std::string_view file, AssetSource* source);
  static std::shared_ptr<Template> Parse(std::span<const uint8_t> bytes, std::string_view file, AssetSource* source);
};

// A copy of the template at the root of the scene (or under parent, at the template's local
// placement). Awake runs once the whole copy and every field are in place.
SceneObject* Instantiate(const Template& source, Transform* parent = nullptr);
// A copy of a live object with its whole tree: fields copied, references inside the tree
// remapped to the copy, references outside kept; the root's local placement kept.
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);
template <class T>
  requires std::is_base_of_v<Component, T>
T* Instantiate(const T& component, Transform* parent = nullptr) {
  SceneObject* copy = Instantiate(component.gameObject(), parent);
  return copy ? copy->GetComponent<T>() : nullptr;
}

// The JSON tree of a live object, in the template form (references as paths inside the tree).
nlohmann::json SerializeTree(const SceneObject& root);

// Builds the objects of a scene file into the runtime's loaded scene. Throws LoadError.
void BuildScene(const nlohmann::json& scene, std::string_view file, AssetSource* source, const PrefabLookup& prefabs);
// As BuildScene, for a scene CheckScene has already passed.
void BuildCheckedScene(const nlohmann::json& scene, std::string_view file, AssetSource* source,
                       const PrefabLookup& prefabs);
// Checks a scene file without building it. Throws LoadError.
void CheckScene(const nlohmann::json& scene, std::string_view file, AssetSource* source, const PrefabLookup& prefabs);

}  // namespace engine
