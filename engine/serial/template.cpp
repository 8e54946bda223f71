#include "engine/serial/template.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/serial/json_limits.h"
#include "engine/serial/registry.h"

namespace engine {
namespace {

using nlohmann::json;

// CheckKeys refuses keys outside this list, so a new node key has to be added here as well as
// where it is read.
const std::initializer_list<std::string_view> kNodeKeys = {"name", "tag", "layer", "active", "transform",
                                                            "components", "children", "prefab"};

// Trees are checked and built by recursion; a bound on nesting keeps a hostile file from running
// the stack out. Real content nests a handful of levels.
constexpr int kMaxDepth = 256;

// A node that is no object, or has no string name, matches nothing, so JsonRefs finds an unnamed
// child only by its index.
bool HasName(const json& node, std::string_view name) {
  if (!node.is_object()) return false;
  const auto it = node.find("name");
  return it != node.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

// Serves the assets a template remembered, so instantiating never touches storage.
class MapSource final : public AssetSource {
 public:
  explicit MapSource(const AssetMap& map) : map_(map) {}
  std::shared_ptr<Asset> LoadAsset(std::string_view path, std::type_index kind) override {
    auto it = map_.find(AssetKey(path, kind));
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  const AssetMap& map_;
};

// Loads through another source and remembers what it loaded.
class RecordingSource final : public AssetSource {
 public:
  RecordingSource(AssetSource* inner, AssetMap& map) : inner_(inner), map_(map) {}
  std::shared_ptr<Asset> LoadAsset(std::string_view path, std::type_index kind) override {
    if (!inner_) return nullptr;
    auto asset = inner_->LoadAsset(path, kind);
    if (asset) map_[AssetKey(path, kind)] = asset;
    return asset;
  }

 private:
  AssetSource* inner_;
  AssetMap& map_;
};

// Splits "a/b/#2" and walks it with `step(segment)`; the walker returns false when a step fails.
template <class Step>
bool WalkPath(std::string_view path, Step step) {
  if (path == "." ) return true;
  // An empty path takes no step and succeeds, which leaves the walker at the root. "a//b/" gives
  // just the steps a and b.
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (!step(part)) return false;
  }
  return true;
}

// "#12" gives 1, then 1 * 10 + 2 = 12. A lone "#" or "#1a" returns false and is then looked up as
// a name; index means something only on true.
bool ParseIndex(std::string_view part, size_t& index) {
  if (part.size() < 2 || part[0] != '#') return false;
  index = 0;
  for (char ch : part.substr(1)) {
    if (ch < '0' || ch > '9') return false;
    index = index * 10 + static_cast<size_t>(ch - '0');
  }
  return true;
}

// References checked against the JSON of a tree, before anything is built.
class JsonRefs final : public RefResolver {
 public:
  explicit JsonRefs(const json& root) : root_(root) {}
  // Returns null on success, since no object exists yet; failure leaves through ctx.Fail.
  Object* Resolve(std::string_view path, std::string_view componentType, int index,
                  bool (*accepts)(const Component*), ReadContext& ctx) override {
    const json* node = &root_;
    bool intoPrefab = false;
    const bool ok = WalkPath(path, [&](std::string_view part) {
      // node stays at the prefab instance from here on, so the remaining steps pass unseen;
      // TreeRefs resolves them once the instance is built.
      if (node->contains("prefab")) {
        intoPrefab = true;  // the prefab's own tree was checked when it loaded
        return true;
      }
      if (intoPrefab) return true;
      if (!node->contains("children") || !(*node)["children"].is_array()) return false;
      const json& children = (*node)["children"];
      size_t i;
      if (ParseIndex(part, i)) {
        if (i >= children.size()) return false;
        node = &children[i];
        return true;
      }
      for (const json& child : children) {
        // Children are checked after their parent's references are walked: a name may be anything.
        if (HasName(child, part)) {
          node = &child;
          return true;
        }
      }
      return false;
    });
    if (!ok) ctx.Fail("dangling reference '" + std::string(path) + "'");
    // Without accepts the reference is to an object, and finding the node is enough. An instance's
    // components are not in this JSON, so TreeRefs checks those.
    if (!accepts || intoPrefab || node->contains("prefab")) return nullptr;
    const ComponentRegistry& registry = ComponentRegistry::Global();
    int seen = 0;
    if (node->contains("components") && (*node)["components"].is_array()) {
      for (const json& c : (*node)["components"]) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
        const std::string type = c["type"].get<std::string>();
        if (!componentType.empty() && type != componentType) continue;
        const TypeInfo* info = registry.Find(type);
        if (!info || !info->create) continue;
        // accepts needs a real object to judge the class, so a throwaway one is made; it is never
        // attached.
        const auto probe = info->create();
        if (!accepts(probe.get())) continue;
        // index counts matching components only: for index 1 among Enemy, Light, Enemy with kind
        // Enemy, the first makes seen 1 and the third is chosen.
        if (seen++ == index) return nullptr;
      }
    }
    ctx.Fail("reference '" + std::string(path) + "' names no component" +
             (componentType.empty() ? std::string(" of the field's kind") : " '" + std::string(componentType) + "'"));
  }

 private:
  const json& root_;
};

// References resolved against the objects of the tree just built.
class TreeRefs final : public RefResolver {
 public:
  explicit TreeRefs(SceneObject& root) : root_(root) {}
  Object* Resolve(std::string_view path, std::string_view componentType, int index,
                  bool (*accepts)(const Component*), ReadContext& ctx) override {
    Transform* at = &root_.transform();
    const bool ok = WalkPath(path, [&](std::string_view part) {
      size_t i;
      if (ParseIndex(part, i)) {
        at = at->GetChild(i);
        return at != nullptr;
      }
      Transform* next = nullptr;
      for (Transform* child : at->children())
        if (child->gameObject().name == part) {
          next = child;
          break;
        }
      at = next;
      return at != nullptr;
    });
    if (!ok) ctx.Fail("dangling reference '" + std::string(path) + "'");
    if (!accepts) return &at->gameObject();
    int seen = 0;
    for (const auto& c : at->gameObject().components()) {
      // SerializeNode leaves dead components out as well, so they must not count towards index.
      if (!c->IsAlive()) continue;
      if (!componentType.empty() && c->TypeName() != componentType) continue;
      if (!accepts(c.get())) continue;
      if (seen++ == index) return c.get();
    }
    ctx.Fail("reference '" + std::string(path) + "' names no such component");
  }

 private:
  SceneObject& root_;
};

void CheckKeys(const json& node, ReadContext& ctx, bool allowPrefab) {
  if (!node.is_object()) ctx.Fail("expected an object");
  for (const auto& [key, value] : node.items()) {
    bool known = false;
    for (std::string_view k : kNodeKeys) known = known || key == k;
    if (!known || (key == "prefab" && !allowPrefab)) {
      ctx.Push(key);
      ctx.Fail("unknown key");
    }
  }
}

// NameToLayer gives a negative number for an unknown name; a number in the file must lie in 0 to
// 31.
int ReadLayer(const json& v, ReadContext& ctx) {
  if (v.is_string()) {
    const int layer = Layers::NameToLayer(v.get<std::string>());
    if (layer < 0) ctx.Fail("no layer named '" + v.get<std::string>() + "'");
    return layer;
  }
  return static_cast<int>(detail::ReadInteger(v, ctx, 0, 31));
}

// Reads name, tag, layer, active and transform; with `only present`, missing keys change nothing.
void ApplyCommon(SceneObject* o, const json& node, ReadContext& ctx) {
  if (node.contains("name")) {
    ctx.Push("name");
    // The temporary string lives until the end of this statement, so the reader has somewhere to
    // write when there is no object.
    FieldCodec<std::string>::Read(o ? o->name : *std::make_unique<std::string>(), node["name"], ctx);
    ctx.Pop();
  }
  std::string tag;
  if (node.contains("tag")) {
    ctx.Push("tag");
    FieldCodec<std::string>::Read(tag, node["tag"], ctx);
    if (o) o->tag = tag;
    ctx.Pop();
  }
  if (node.contains("layer")) {
    ctx.Push("layer");
    const int layer = ReadLayer(node["layer"], ctx);
    if (o) o->layer = layer;
    ctx.Pop();
  }
  if (node.contains("transform")) {
    ctx.Push("transform");
    const json& t = node["transform"];
    if (!t.is_object()) ctx.Fail("expected an object");
    glm::vec3 position(0.0f), scale(1.0f);
    glm::quat rotation(1, 0, 0, 0);
    // Starting from the current values lets a prefab instance that gives only position keep the
    // template's rotation and scale.
    if (o) {
      position = o->transform().localPosition;
      rotation = o->transform().localRotation;
      scale = o->transform().localScale;
    }
    for (const auto& [key, value] : t.items()) {
      ctx.Push(key);
      // rotation and euler share one variable. nlohmann walks keys in sorted order, so rotation is
      // read last when both are given.
      if (key == "position") FieldCodec<glm::vec3>::Read(position, value, ctx);
      else if (key == "rotation" || key == "euler") FieldCodec<glm::quat>::Read(rotation, value, ctx);
      else if (key == "scale") FieldCodec<glm::vec3>::Read(scale, value, ctx);
      else ctx.Fail("unknown key");
      ctx.Pop();
    }
    if (o) {
      o->transform().localPosition = position;
      o->transform().localRotation = rotation;
      o->transform().localScale = scale;
    }
    ctx.Pop();
  }
  if (node.contains("active")) {
    ctx.Push("active");
    bool active = true;
    FieldCodec<bool>::Read(active, node["active"], ctx);
    if (o) o->SetActive(active);
    ctx.Pop();
  }
}

// Records have no create, so naming one as a component fails here. The registry owns the result,
// which lets PendingFields keep its address.
const TypeInfo& ComponentType(const json& c, ReadContext& ctx) {
  if (!c.is_object()) ctx.Fail("expected a component object");
  if (!c.contains("type") || !c["type"].is_string()) ctx.Fail("a component needs \"type\"");
  const std::string type = c["type"].get<std::string>();
  const TypeInfo* info = ComponentRegistry::Global().Find(type);
  if (!info || !info->create) ctx.Fail("unknown component kind '" + type + "'");
  return *info;
}

// root is the top of the tree, where reference paths start, however deep the node being checked.
// prefabs is null when a template is checked.
struct Check {
  const json& root;
  AssetSource* source;
  const PrefabLookup* prefabs;
};

// depth starts at 1, so 256 levels pass and the 257th fails before its children are visited.
void CheckNode(const json& node, ReadContext& ctx, const Check& check, bool allowPrefab, int depth) {
  if (depth > kMaxDepth) ctx.Fail("objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
  CheckKeys(node, ctx, allowPrefab);
  ApplyCommon(nullptr, node, ctx);
  if (node.contains("prefab")) {
    ctx.Push("prefab");
    if (!node["prefab"].is_string()) ctx.Fail("expected a resource path");
    const std::string path = node["prefab"].get<std::string>();
    std::shared_ptr<Template> t;
    try {
      t = check.prefabs && *check.prefabs ? (*check.prefabs)(path) : nullptr;
    } catch (const LoadError& e) {
      // Wrapping the template's own error adds the place in this file that named it.
      ctx.Fail(e.what());
    }
    if (!t) ctx.Fail("no template at '" + path + "'");
    ctx.Pop();
    if (node.contains("components")) {
      ctx.Push("components");
      ctx.Fail("a prefab instance takes no components of its own");
    }
  }
  if (node.contains("components")) {
    ctx.Push("components");
    const json& list = node["components"];
    if (!list.is_array()) ctx.Fail("expected an array");
    for (size_t i = 0; i < list.size(); ++i) {
      ctx.Push("[" + std::to_string(i) + "]");
      const TypeInfo& info = ComponentType(list[i], ctx);
      // ReadFields skips enabled and BuildNode reads it with get<bool>, which throws on other
      // kinds, so its kind is checked here.
      if (list[i].contains("enabled") && !list[i]["enabled"].is_boolean()) {
        ctx.Push("enabled");
        ctx.Fail("expected true or false");
      }
      // Read into a probe that never joins a scene: the same code path as building.
      const auto probe = info.create();
      JsonRefs refs(check.root);
      // ctx has no reference resolver, so fields are read through a second context that has one
      // and continues from the same field path.
      ReadContext inner(ctx.file(), check.source, &refs);
      inner.Push(ctx.FieldPath() + "." + info.name);
      info.ReadFields(probe.get(), list[i], inner, {"type", "enabled"});
      ctx.Pop();
    }
    ctx.Pop();
  }
  if (node.contains("children")) {
    ctx.Push("children");
    const json& list = node["children"];
    if (!list.is_array()) ctx.Fail("expected an array");
    for (size_t i = 0; i < list.size(); ++i) {
      ctx.Push("[" + std::to_string(i) + "]");
      CheckNode(list[i], ctx, check, allowPrefab, depth + 1);
      ctx.Pop();
    }
    ctx.Pop();
  }
}

// Remembers a component whose fields are still to be read. node points into the JSON tree, which
// must outlive the list.
struct PendingFields {
  Component* component;
  const TypeInfo* info;
  const json* node;
};

// Makes objects and attaches components but only queues their fields: a component on the first
// child may refer to the second, which does not exist yet.
SceneObject* BuildNode(const json& node, Transform* parent, ReadContext& ctx, std::vector<PendingFields>& pending,
                       const PrefabLookup* prefabs) {
  Runtime& rt = Runtime::Current();
  SceneObject* o;
  if (node.contains("prefab")) {
    const std::string path = node["prefab"].get<std::string>();
    const std::shared_ptr<Template> t = prefabs && *prefabs ? (*prefabs)(path) : nullptr;
    if (!t) ctx.Fail("no template at '" + path + "'");
    // The template is built by its own BuildTree, with its references resolved inside it; only
    // this node's overrides and extra children follow.
    o = Instantiate(*t, parent);
  } else {
    o = rt.CreateObject(node.value("name", std::string("GameObject")));
    if (parent) o->transform().SetParent(parent, false);
  }
  ApplyCommon(o, node, ctx);
  if (node.contains("components")) {
    // c must stay a reference, as its address goes into pending.
    for (const json& c : node["components"]) {
      const TypeInfo& info = ComponentType(c, ctx);
      Component* component = o->AttachComponent(info.create());
      if (c.contains("enabled") && !c["enabled"].get<bool>()) component->SetEnabled(false);
      pending.push_back({component, &info, &c});
    }
  }
  if (node.contains("children"))
    for (const json& child : node["children"]) BuildNode(child, &o->transform(), ctx, pending, prefabs);
  return o;
}

// Builds a tree whose references resolve inside it; on failure nothing of it is left behind.
SceneObject* BuildTree(const json& tree, std::string_view file, AssetSource* source, Transform* parent,
                       const PrefabLookup* prefabs, bool liveCopy = false) {
  Runtime& rt = Runtime::Current();
  // Opened before the first object and held until the fields are read, as Awake may run only once
  // both are in place.
  Runtime::BuildScope scope(rt);
  std::vector<PendingFields> pending;
  ReadContext ctx(file, source);
  SceneObject* root = nullptr;
  try {
    root = BuildNode(tree, parent, ctx, pending, prefabs);
    TreeRefs refs(*root);
    ReadContext fieldCtx(file, source, &refs);
    // True only for JSON just written from a live object; trees from files are read with handles
    // off.
    fieldCtx.allowHandles = liveCopy;
    for (const PendingFields& p : pending) p.info->ReadFields(p.component, *p.node, fieldCtx, {"type", "enabled"});
  } catch (...) {
    if (root) rt.Destroy(root);
    throw;
  }
  return root;
}

// A live component's registered kind; null for a kind no one registered.
const TypeInfo* KindOf(const Component& c) { return ComponentRegistry::Global().Find(std::type_index(typeid(c))); }

// The same, with the warning every copy gives for a component it must leave out.
const TypeInfo* KindToCopy(const Component& c, const SceneObject& o) {
  const TypeInfo* info = KindOf(c);
  if (!info) Log::Warning("not copied: component kind " + std::string(c.TypeName()) + " is not registered", o.name);
  return info;
}

}  // namespace

std::shared_ptr<Template> Template::FromJson(json tree, std::string_view file, AssetSource* source) {
  auto t = std::make_shared<Template>();
  // The tree is stored before the check because Check and JsonRefs hold references to it.
  t->root = std::move(tree);
  t->path = std::string(file);
  // Asset fields read during the check load through this source, which fills t->assets for later
  // instances.
  RecordingSource recording(source, t->assets);
  ReadContext ctx(file, &recording);
  const Check check{t->root, &recording, nullptr};
  try {
    CheckNode(t->root, ctx, check, false, 1);
  } catch (const json::exception& e) {
    // A value of a kind no check expected: still the file's fault, named with the field reached.
    ctx.Fail(std::string("unexpected value (") + e.what() + ")");
  }
  return t;
}

std::shared_ptr<Template> Template::Parse(std::span<const uint8_t> bytes, std::string_view file, AssetSource* source) {
  return FromJson(ParseJsonFile(bytes, file), file, source);
}

SceneObject* Instantiate(const Template& source, Transform* parent) {
  // assets must outlive BuildTree, which loads through it. No prefab lookup is needed because
  // FromJson refuses prefab nodes.
  MapSource assets(source.assets);
  return BuildTree(source.root, source.path, &assets, parent, nullptr);
}

json SerializeNode(const SceneObject& o, WriteContext& ctx) {
  json node = json::object();
  node["name"] = o.name;
  if (o.tag != "Untagged") node["tag"] = o.tag;
  if (o.layer != 0) node["layer"] = o.layer;
  if (!o.activeSelf()) node["active"] = false;
  const Transform& t = o.transform();
  node["transform"] = {{"position", {t.localPosition.x, t.localPosition.y, t.localPosition.z}},
                       {"rotation", {t.localRotation.x, t.localRotation.y, t.localRotation.z, t.localRotation.w}},
                       {"scale", {t.localScale.x, t.localScale.y, t.localScale.z}}};
  json components = json::array();
  for (const auto& c : o.components()) {
    if (!c->IsAlive()) continue;
    const TypeInfo* info = KindToCopy(*c, o);
    if (!info) continue;
    json cj = info->WriteFields(c.get(), ctx);
    cj["type"] = info->name;
    if (!c->enabled()) cj["enabled"] = false;
    components.push_back(std::move(cj));
  }
  if (!components.empty()) node["components"] = std::move(components);
  json children = json::array();
  for (const Transform* child : t.children()) children.push_back(SerializeNode(child->gameObject(), ctx));
  if (!children.empty()) node["children"] = std::move(children);
  return node;
}

json SerializeTree(const SceneObject& root) {
  WriteContext ctx(&root);
  return SerializeNode(root, ctx);
}

namespace {

// One component of a live object being copied: its fields written out, except those taken
// straight across (FieldCopy), which are read from the original once the copy stands.
struct CopiedComponent {
  const Component* original;
  const TypeInfo* info;
  std::vector<json> written;  // by field; unused where `direct`
  std::vector<char> direct;
};

// One object of the tree being copied, in the order the tree is built (parents first).
struct CopiedObject {
  const SceneObject* original;
  int parent;  // index of the parent's entry; -1 for the root
};

// What ApplyCommon reads from a written-out object, taken across the same way; a tree holding a
// value it would refuse (a layer past 31, a number past a float, a rotation of zero length) is
// copied through its text, for the same message.
bool CommonCopyable(const SceneObject& o) {
  const Transform& t = o.transform();
  return o.layer >= 0 && o.layer <= 31 && FieldCopy<glm::vec3>::Copyable(t.localPosition) &&
         FieldCopy<glm::quat>::Copyable(t.localRotation) && FieldCopy<glm::vec3>::Copyable(t.localScale);
}

bool CopiesFieldByField(const SceneObject& o) {
  if (!CommonCopyable(o)) return false;
  for (const auto& c : o.components()) {
    if (!c->IsAlive()) continue;
    const TypeInfo* info = KindOf(*c);
    // A kind whose fields share a name reads one field from another's value when written out.
    if (info && (!info->namesUnique || info->describedFields != info->fields.size())) return false;
  }
  for (const Transform* child : o.transform().children())
    if (!CopiesFieldByField(child->gameObject())) return false;
  return true;
}

// SerializeNode's walk without the text: the same warnings, and the same writes of what is not
// taken across, in the same order.
void WritePlan(const SceneObject& o, int parent, WriteContext& ctx, std::vector<CopiedObject>& objects,
               std::vector<CopiedComponent>& copies) {
  const int self = static_cast<int>(objects.size());
  objects.push_back({&o, parent});
  for (const auto& c : o.components()) {
    if (!c->IsAlive()) continue;
    const TypeInfo* info = KindToCopy(*c, o);
    if (!info) continue;
    CopiedComponent copy{c.get(), info, std::vector<json>(info->fields.size()),
                         std::vector<char>(info->fields.size(), 0)};
    for (size_t i = 0; i < info->fields.size(); ++i) {
      const FieldInfo& f = info->fields[i];
      if (f.copy && f.copyable(c.get()))
        copy.direct[i] = 1;
      else
        copy.written[i] = f.write(c.get(), ctx);
    }
    copies.push_back(std::move(copy));
  }
  for (const Transform* child : o.transform().children()) WritePlan(child->gameObject(), self, ctx, objects, copies);
}

// BuildNode and ApplyCommon for one planned object, in their order: made, parented, named,
// tagged, layered, placed, (de)activated, then its components attached.
SceneObject* BuildCopiedObject(const SceneObject& o, Transform* parent, std::vector<Component*>& made) {
  SceneObject* n = Runtime::Current().CreateObject(o.name);
  if (parent) n->transform().SetParent(parent, false);
  if (o.tag != "Untagged") n->tag = o.tag;
  if (o.layer != 0) n->layer = o.layer;
  const Transform& from = o.transform();
  Transform& to = n->transform();
  FieldCopy<glm::vec3>::Copy(to.localPosition, from.localPosition);
  FieldCopy<glm::quat>::Copy(to.localRotation, from.localRotation);
  FieldCopy<glm::vec3>::Copy(to.localScale, from.localScale);
  if (!o.activeSelf()) n->SetActive(false);
  for (const auto& c : o.components()) {
    if (!c->IsAlive()) continue;
    const Component& component = *c;
    const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(component)));
    if (!info) continue;
    Component* attached = n->AttachComponent(info->create());
    if (!c->enabled()) attached->SetEnabled(false);
    made.push_back(attached);
  }
  return n;
}

// The fields of one copied component, in the order reading the written-out object takes them
// (by name, as the text holds them), the two keys a component's text uses itself left out.
void CopyFields(const CopiedComponent& from, Component* to, ReadContext& ctx) {
  const std::vector<FieldInfo>& fields = from.info->fields;
  for (size_t i : from.info->readOrder) {
    const FieldInfo& f = fields[i];
    if (from.direct[i]) {
      f.copy(to, from.original);
      continue;
    }
    ctx.Push(f.name);
    f.read(to, from.written[i], ctx);
    ctx.Pop();
  }
}

}  // namespace

// The same copy as writing the object out and building the text (SerializeTree, then a template's
// build), without the text: references and assets still go through their written form, plain
// values are taken across.
SceneObject* Instantiate(const SceneObject& original, Transform* parent) {
  AssetMap assets;
  WriteContext ctx(&original, &assets);
  MapSource source(assets);
  if (!CopiesFieldByField(original)) {
    const json tree = SerializeNode(original, ctx);
    return BuildTree(tree, original.name, &source, parent, nullptr, true);
  }
  // The whole plan before anything is made, as the text was: a copy made under the original
  // itself is no part of what it copies.
  std::vector<CopiedObject> objects;
  std::vector<CopiedComponent> copies;
  WritePlan(original, -1, ctx, objects, copies);
  Runtime& rt = Runtime::Current();
  Runtime::BuildScope scope(rt);
  std::vector<SceneObject*> built;
  built.reserve(objects.size());
  std::vector<Component*> made;
  made.reserve(copies.size());
  try {
    for (const CopiedObject& o : objects)
      built.push_back(BuildCopiedObject(*o.original, o.parent < 0 ? parent : &built[static_cast<size_t>(o.parent)]->transform(), made));
    if (made.size() != copies.size()) throw std::logic_error("a copy's components do not match its original's");
    TreeRefs refs(*built.front());
    ReadContext fieldCtx(original.name, &source, &refs);
    fieldCtx.allowHandles = true;
    for (size_t i = 0; i < made.size(); ++i) CopyFields(copies[i], made[i], fieldCtx);
  } catch (...) {
    if (!built.empty()) rt.Destroy(built.front());
    throw;
  }
  return built.front();
}

void CheckScene(const json& scene, std::string_view file, AssetSource* source, const PrefabLookup& prefabs) {
  ReadContext ctx(file, source);
  if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array())
    ctx.Fail("a scene is {\"objects\": [...]}");
  for (const auto& [key, value] : scene.items())
    if (key != "objects" && key != "name") {
      ctx.Push(key);
      ctx.Fail("unknown key");
    }
  const json& objects = scene["objects"];
  ctx.Push("objects");
  try {
    for (size_t i = 0; i < objects.size(); ++i) {
      ctx.Push("[" + std::to_string(i) + "]");
      // Each tree is its own root, so a reference cannot reach another tree of the scene.
      const Check check{objects[i], source, &prefabs};
      CheckNode(objects[i], ctx, check, true, 1);
      ctx.Pop();
    }
  } catch (const json::exception& e) {
    ctx.Fail(std::string("unexpected value (") + e.what() + ")");
  }
}

void BuildScene(const json& scene, std::string_view file, AssetSource* source, const PrefabLookup& prefabs) {
  // The whole scene is checked before the first object is made, so a file that fails the check
  // builds nothing.
  CheckScene(scene, file, source, prefabs);
  BuildCheckedScene(scene, file, source, prefabs);
}

// scene must have passed CheckScene: indexing a const value by a missing key is undefined in
// nlohmann.
void BuildCheckedScene(const json& scene, std::string_view file, AssetSource* source, const PrefabLookup& prefabs) {
  Runtime::BuildScope scope(Runtime::Current());
  for (const json& tree : scene["objects"]) BuildTree(tree, file, source, nullptr, &prefabs);
}

}  // namespace engine
