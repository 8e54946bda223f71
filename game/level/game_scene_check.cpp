// The scene side of the game's content: what the track generator, the player controller and
// the world driver find in the scene by name and tag when the game initialises.
#include <typeindex>

#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/serial/template.h"
#include "game/level/content_json.h"
#include "game/level/level_module.h"
#include "game/level/level_tables_check.h"

namespace game {
namespace {

using nlohmann::json;

// A scene read as the game will build it: the file's objects, each a tree of its own or an
// instance of a template, whose tree then comes from the template with the instance's name, tag
// and active flag over it.
class SceneView {
 public:
  SceneView(engine::Resources& resources, std::string_view scene)
      : resources_(resources), file_("scenes/" + std::string(scene) + ".scene.json") {
    engine::Package* package = resources.package();
    auto bytes = package ? package->Read(file_) : std::nullopt;
    if (!bytes) return;
    scene_ = json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (scene_.is_discarded() || !scene_.is_object()) return;
    readable_ = true;
  }

  bool readable() const { return readable_; }
  const std::string& file() const { return file_; }

  struct Object {
    std::string name, tag;
    bool activeInHierarchy = true;
    const json* tree = nullptr;  // the node whose components and children the object has
    std::string from;            // the template file it comes from, or empty
  };

  // Calls visit(object) for every object of the scene in the order the scene makes them.
  template <class Visit>
  void ForEachObject(Visit&& visit) {
    if (!readable_) return;
    const auto objects = scene_.find("objects");
    if (objects == scene_.end() || !objects->is_array()) return;
    for (const json& top : *objects) Walk(top, visit);
  }

 private:
  template <class Visit>
  void Walk(const json& top, Visit& visit) {
    struct Pending {
      const json* node;
      bool parentActive;
      std::string from;
    };
    std::vector<Pending> stack{{&top, true, {}}};
    while (!stack.empty()) {
      Pending at = std::move(stack.back());
      stack.pop_back();
      if (!at.node->is_object()) continue;
      const Object o = Resolve(*at.node, at.parentActive, at.from);
      visit(o);
      const auto children = o.tree->find("children");
      if (children == o.tree->end() || !children->is_array()) continue;
      for (auto it = children->rbegin(); it != children->rend(); ++it)
        stack.push_back({&*it, o.activeInHierarchy, o.from});
    }
  }

  Object Resolve(const json& node, bool parentActive, const std::string& from) {
    Object o;
    o.tree = &node;
    o.from = from;
    if (auto prefab = node.find("prefab"); prefab != node.end() && prefab->is_string()) {
      if (const json* root = TemplateRoot(prefab->get<std::string>())) {
        o.tree = root;
        o.from = "resources/" + prefab->get<std::string>() + ".prefab.json";
      }
    }
    o.name = content_json::NameOf(node.contains("name") ? node : *o.tree);
    o.tag = Read<std::string>(node, *o.tree, "tag", "Untagged");
    o.activeInHierarchy = parentActive && Read<bool>(node, *o.tree, "active", true);
    return o;
  }

  // The instance's own value of `key`, else the template's, else `fallback`.
  template <class T>
  static T Read(const json& instance, const json& tree, const char* key, T fallback) {
    for (const json* node : {&instance, &tree})
      if (auto it = node->find(key); it != node->end()) {
        if constexpr (std::is_same_v<T, bool>) {
          if (it->is_boolean()) return it->get<bool>();
        } else if (it->is_string()) {
          return it->get<std::string>();
        }
      }
    return fallback;
  }

  const json* TemplateRoot(const std::string& path) {
    try {
      std::shared_ptr<engine::Template> t = resources_.CheckedTemplate(path);
      if (!t) return nullptr;
      templates_.push_back(t);  // keeps the tree alive while the walk points into it
      return &t->root;
    } catch (const engine::LoadError&) {
      return nullptr;  // the scene check names a broken template
    }
  }

  engine::Resources& resources_;
  std::string file_;
  json scene_;
  bool readable_ = false;
  std::vector<std::shared_ptr<engine::Template>> templates_;
};

// A fruit template of the scene: Enemy on its root, of the kind of its fruit table row (when the
// table could be read), pieces that can be hit and knocked loose.
void CheckFruit(const std::string& where, const json& tree, const Entity_FruitValue::Param* kind,
                std::vector<std::string>& errors) {
  if (!content_json::HasComponent(tree, "Enemy"))
    errors.push_back(where + ": the root has no Enemy (the track moves and recycles a fruit through it)");
  if (const json* list = kind ? content_json::Components(tree) : nullptr)
    for (const json& c : *list) {
      if (!c.is_object() || c.value("type", std::string()) != "Enemy" || !c.contains("Type")) continue;
      const json& type = c["Type"];
      const bool same = (type.is_string() && type.get<std::string>() == kind->FruitName) ||
                        (type.is_number_integer() && type.get<int64_t>() == kind->FruitID);
      if (!same)
        errors.push_back(where + ": its Enemy's \"Type\" is " + type.dump() + ", but the fruit table's row " +
                         std::to_string(kind->Type) + " is \"" + kind->FruitName + "\" (its sound and name)");
    }
  size_t pieces = 0;
  content_json::ForEachNode(tree, [&](const json& node) {
    if (!content_json::HasComponent(node, "EnemyCollision")) return true;
    ++pieces;
    const std::string piece = where + ", piece \"" + content_json::NameOf(node) + "\"";
    if (!content_json::HasComponent(node, "Rigidbody"))
      errors.push_back(piece + ": EnemyCollision without a Rigidbody beside it (a hit piece falls through it)");
    if (!content_json::HasTriggerCollider(node))
      errors.push_back(piece + ": EnemyCollision without a trigger collider beside it (the knife never hits it)");
    return true;
  });
  if (pieces == 0) errors.push_back(where + ": no piece (an object with EnemyCollision) for the knife to hit");
}

}  // namespace

ContentProblems CheckGameScene(engine::Resources& resources, std::string_view scene) {
  ContentProblems out;
  SceneView view(resources, scene);
  if (!view.readable()) {
    out.errors.push_back(view.file() + ": missing or not JSON");
    return out;
  }
  // As the game finds them: the first active object of the name or tag, in the order made; one
  // fruit template for each kind of the fruit table (five when it cannot be read,
  // its own check then says why).
  const std::vector<Entity_FruitValue::Param> kinds = ReadFruitKinds(resources);
  std::vector<std::string> names;
  for (size_t k = 0; k < (kinds.empty() ? 5 : kinds.size()); ++k)
    names.push_back(LevelModule::FoodObjectName(static_cast<int32_t>(k)));
  std::vector<bool> fruitFound(names.size(), false);
  bool trackParent = false, knifeAnchor = false, juiceAnchor = false;
  view.ForEachObject([&](const SceneView::Object& o) {
    if (!o.activeInHierarchy) return;
    trackParent = trackParent || o.tag == "FoodObjPool";
    knifeAnchor = knifeAnchor || o.tag == "Player";
    juiceAnchor = juiceAnchor || o.tag == "ParticlePool";
    for (size_t k = 0; k < names.size(); ++k) {
      if (fruitFound[k] || o.name != names[k]) continue;
      fruitFound[k] = true;
      std::string where = view.file() + ": object \"" + o.name + "\"";
      if (!o.from.empty()) where += " (" + o.from + ")";
      CheckFruit(where, *o.tree, k < kinds.size() ? &kinds[k] : nullptr, out.errors);
    }
  });
  for (size_t k = 0; k < names.size(); ++k)
    if (!fruitFound[k])
      out.errors.push_back(view.file() + ": no active object named \"" + names[k] + "\" (the track plays fruit of model " +
                           std::to_string(k) + " from it)");
  if (!trackParent)
    out.errors.push_back(view.file() + ": no active object tagged \"FoodObjPool\" (the parent of the track objects)");
  if (!knifeAnchor)
    out.errors.push_back(view.file() + ": no active object tagged \"Player\" (the anchor the knife is placed under)");
  if (!juiceAnchor)
    out.warnings.push_back(view.file() + ": no active object tagged \"ParticlePool\"; juice effects play at the scene's root");
  return out;
}

bool SceneRunsGame(engine::Resources& resources, std::string_view scene) {
  SceneView view(resources, scene);
  bool runs = false;
  view.ForEachObject([&](const SceneView::Object& o) { runs = runs || content_json::HasComponent(*o.tree, "WorldSystem"); });
  return runs;
}

}  // namespace game
