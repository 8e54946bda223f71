#pragma once
// Reading the object trees of templates and scenes as the content checks need them: the
// components of one node, and a walk over a whole tree. The engine has checked the trees' form
// before these run; they still never throw and never recurse, so a hostile tree cannot stop them.
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace game::content_json {

// The node's own components (not its children's).
inline const nlohmann::json* Components(const nlohmann::json& node) {
  if (!node.is_object()) return nullptr;
  auto it = node.find("components");
  return it != node.end() && it->is_array() ? &*it : nullptr;
}

inline bool HasComponent(const nlohmann::json& node, std::string_view kind) {
  if (const nlohmann::json* list = Components(node))
    for (const nlohmann::json& c : *list)
      if (c.is_object() && c.value("type", std::string()) == kind) return true;
  return false;
}

// A box or mesh collider marked as a trigger: what reports the knife's entry to the components
// beside it.
inline bool HasTriggerCollider(const nlohmann::json& node) {
  if (const nlohmann::json* list = Components(node))
    for (const nlohmann::json& c : *list) {
      if (!c.is_object()) continue;
      const std::string type = c.value("type", std::string());
      const auto trigger = c.find("isTrigger");
      if ((type == "BoxCollider" || type == "MeshCollider") && trigger != c.end() && trigger->is_boolean() &&
          trigger->get<bool>())
        return true;
    }
  return false;
}

inline std::string NameOf(const nlohmann::json& node) {
  if (node.is_object())
    if (auto it = node.find("name"); it != node.end() && it->is_string()) return it->get<std::string>();
  return "GameObject";
}

// Calls visit(node) for `root` and every descendant, parents before children, children in order
// (the order in which a scene's objects are made). visit returns false to skip the node's children.
template <class Visit>
void ForEachNode(const nlohmann::json& root, Visit&& visit) {
  std::vector<const nlohmann::json*> stack{&root};
  while (!stack.empty()) {
    const nlohmann::json* node = stack.back();
    stack.pop_back();
    if (!visit(*node) || !node->is_object()) continue;
    const auto children = node->find("children");
    if (children == node->end() || !children->is_array()) continue;
    for (auto it = children->rbegin(); it != children->rend(); ++it) stack.push_back(&*it);
  }
}

// Whether any node of the tree carries a component of `kind`.
inline bool TreeHasComponent(const nlohmann::json& root, std::string_view kind) {
  bool found = false;
  ForEachNode(root, [&](const nlohmann::json& node) {
    found = found || HasComponent(node, kind);
    return !found;
  });
  return found;
}

}  // namespace game::content_json
