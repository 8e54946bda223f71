/*
 * Holds the non-template half of the JSON field codecs: checked number reading, object references,
 * asset lookups and error text. Readers report bad input through ReadContext::Fail, which throws,
 * so code after a failed check does not run. WriteContext::Ref and detail::ReadRef are two ends of
 * one format, as are AssetRef and ReadAsset, so a change to one side needs the same change on the
 * other.
 */
#include "engine/serial/field_codec.h"

#include <cmath>
#include <limits>

#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {

void ReadContext::Fail(std::string_view message) const {
  std::string text(file_);
  const std::string field = FieldPath();
  if (!field.empty()) text += ": field '" + field + "'";
  text += ": ";
  text += message;
  throw LoadError(text);
}

std::string ReadContext::FieldPath() const {
  // A path deeper than a message can carry keeps its two ends: "children[0]. ... .name".
  constexpr size_t kEnds = 8;
  // Parts that start with '[' attach without a dot: "components", "[1]", "Type" gives
  // "components[1].Type".
  std::string out;
  for (size_t i = 0; i < path_.size(); ++i) {
    if (path_.size() > 3 * kEnds && i == kEnds) {
      out += ".(" + std::to_string(path_.size() - 2 * kEnds) + " more)";
      // Jumps so that the loop's ++i lands on the last kEnds parts. With 30 parts, 0 to 7 are
      // printed, then "(14 more)", then i becomes 21 and printing resumes at 22.
      i = path_.size() - kEnds - 1;
      continue;
    }
    const std::string& part = path_[i];
    if (!out.empty() && part.front() != '[') out += '.';
    out += part;
  }
  return out;
}

namespace {

// The path of `target` below `root` as "#i/#j" child indexes, or nullopt outside the tree.
bool PathBelow(const Transform& root, const Transform& target, std::string& out) {
  // Climbs from the target to the root noting each child index, then writes them in reverse. The
  // second child of the root's first child gives "#0/#1", and the root itself gives an empty path.
  // Indexes stay unambiguous where siblings share a name.
  std::vector<size_t> indexes;
  const Transform* t = &target;
  while (t && t != &root) {
    const Transform* parent = t->parent();
    if (!parent) return false;
    const auto& siblings = parent->children();
    size_t i = 0;
    while (i < siblings.size() && siblings[i] != t) ++i;
    indexes.push_back(i);
    t = parent;
  }
  if (!t) return false;
  out.clear();
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += '#';
    out += std::to_string(*it);
  }
  return true;
}

}  // namespace

nlohmann::json WriteContext::Ref(const Object* target) const {
  // A destroyed target is written as null, the same as no target.
  if (!target || !target->IsAlive()) return nullptr;
  const SceneObject* object = dynamic_cast<const SceneObject*>(target);
  const Component* component = dynamic_cast<const Component*>(target);
  // A component is located through the object that owns it; its kind and index are added to that
  // path below.
  if (component) object = &component->gameObject();
  std::string path;
  if (!object || !root_ || !PathBelow(root_->transform(), object->transform(), path))
    return {{"handle", {target->Slot(), target->Generation()}}};
  nlohmann::json ref = {{"ref", path}};
  if (component) {
    ref["component"] = std::string(component->TypeName());
    // Counts live components of the same kind that come before this one, so the third of a kind
    // gets index 2. Zero is left out, and ReadRef assumes 0 when the key is absent.
    int index = 0;
    for (const auto& c : object->components()) {
      if (c.get() == component) break;
      if (c->IsAlive() && c->TypeName() == component->TypeName()) ++index;
    }
    if (index > 0) ref["index"] = index;
  }
  return ref;
}

std::string AssetKey(std::string_view path, std::type_index kind) {
  std::string key(path);
  key += '\n';
  // The kind is part of the key because one path may hold assets of several kinds.
  key += kind.name();
  return key;
}

nlohmann::json WriteContext::AssetRef(const std::shared_ptr<Asset>& asset, std::type_index kind) {
  if (!asset) return nullptr;
  std::string path = asset->path;
  // The address serves as a name only while the asset lives; when there is a map, its shared_ptr
  // keeps the asset alive so the address is not reused.
  if (path.empty()) path = "#runtime/" + std::to_string(reinterpret_cast<uintptr_t>(asset.get()));
  if (assets_) (*assets_)[AssetKey(path, kind)] = asset;
  return path;
}

void FieldCodec<glm::quat>::Read(glm::quat& out, const nlohmann::json& v, ReadContext& ctx) {
  // Three numbers are Euler degrees. Any other length falls through to ReadFloats, which insists
  // on four.
  if (v.is_array() && v.size() == 3) {
    glm::vec3 e;
    detail::ReadFloats(v, ctx, &e[0], 3);
    out = EulerToQuat(e);
    return;
  }
  float q[4];
  detail::ReadFloats(v, ctx, q, 4);
  // The JSON order is x, y, z, w, but this glm constructor takes w first.
  out = glm::quat(q[3], q[0], q[1], q[2]);
  const float len = glm::length(out);
  if (!(len > 1e-6f)) ctx.Fail("a rotation of zero length");
  // Stored rotations need not be unit length: [0, 0, 0, 2] becomes the identity.
  out = out / len;
}

namespace detail {

float ReadFloat(const nlohmann::json& v, ReadContext& ctx) {
  if (!v.is_number()) ctx.Fail("expected a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) ctx.Fail("expected a finite number");
  // Fields are floats: a double past their range would turn into infinity once stored.
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) ctx.Fail("number out of range");
  return static_cast<float>(d);
}

int64_t ReadInteger(const nlohmann::json& v, ReadContext& ctx, int64_t lo, int64_t hi) {
  // A number written with a fraction part is accepted if it is whole: 3.0 reads as 3, while 3.5
  // fails.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::floor(d) != d) ctx.Fail("expected a whole number");
    // Compared as doubles first: converting one outside int64 is undefined.
    // (hi + 1.0 rounds to 2^63 for the widest range, which itself no longer converts.)
    if (!(d >= static_cast<double>(lo) && d < static_cast<double>(hi) + 1.0)) ctx.Fail("number out of range");
  } else if (!v.is_number()) {
    ctx.Fail("expected a whole number");
  }
  // Must come before the int64 conversion, where a huge unsigned value would wrap:
  // 18446744073709551615 would turn into -1 and pass a signed range. The cast of hi relies on it
  // not being negative.
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi)) ctx.Fail("number out of range");
  const int64_t n = v.is_number_float() ? static_cast<int64_t>(v.get<double>()) : v.get<int64_t>();
  if (n < lo || n > hi) ctx.Fail("number out of range");
  return n;
}

// `out` must have room for n floats. A bad element throws after the earlier ones have been stored.
void ReadFloats(const nlohmann::json& v, ReadContext& ctx, float* out, size_t n) {
  if (!v.is_array() || v.size() != n) ctx.Fail("expected an array of " + std::to_string(n) + " numbers");
  for (size_t i = 0; i < n; ++i) out[i] = ReadFloat(v[i], ctx);
}

Object* ReadRef(const nlohmann::json& v, ReadContext& ctx, AcceptsFn accepts) {
  if (v.is_null()) return nullptr;
  if (!v.is_object()) ctx.Fail("expected a reference {\"ref\": path}");
  if (v.contains("handle")) {
    // Written only when copying a live object: a reference that leaves the copied tree.
    if (!ctx.allowHandles) ctx.Fail("a handle reference is only valid in a copy of a live object");
    const auto& h = v["handle"];
    if (!h.is_array() || h.size() != 2 || !h[0].is_number_unsigned() || !h[1].is_number_unsigned())
      ctx.Fail("bad handle reference");
    ObjectTable* table = ObjectTable::Current();
    Object* o = table ? table->Resolve(h[0].get<uint32_t>(), h[1].get<uint32_t>()) : nullptr;
    // A handle whose object is gone reads as null rather than as an error, and so does one of the
    // wrong kind below.
    if (!o) return nullptr;
    if (accepts) {
      auto* c = dynamic_cast<Component*>(o);
      return c && accepts(c) ? o : nullptr;
    }
    return dynamic_cast<SceneObject*>(o) ? o : nullptr;
  }
  if (!v.contains("ref") || !v["ref"].is_string()) ctx.Fail("expected a reference {\"ref\": path}");
  std::string component;
  if (v.contains("component")) {
    if (!v["component"].is_string()) ctx.Fail("\"component\" must name a component kind");
    component = v["component"].get<std::string>();
  }
  int index = 0;
  // The upper bound of 1048576 keeps the value well inside int.
  if (v.contains("index")) index = static_cast<int>(ReadInteger(v["index"], ctx, 0, 1 << 20));
  if (!ctx.refs()) ctx.Fail("a reference is not allowed here");
  return ctx.refs()->Resolve(v["ref"].get<std::string>(), component, index, accepts, ctx);
}

std::shared_ptr<Asset> ReadAsset(const nlohmann::json& v, ReadContext& ctx, std::type_index kind) {
  if (v.is_null()) return nullptr;
  if (!v.is_string()) ctx.Fail("expected a resource path");
  const std::string& path = v.get_ref<const std::string&>();
  if (path.empty()) return nullptr;
  if (!ctx.source()) ctx.Fail("no resources to load '" + path + "' from");
  std::shared_ptr<Asset> asset;
  try {
    asset = ctx.source()->LoadAsset(path, kind);
  } catch (const LoadError& e) {
    // Failing again through this context puts the referring file and field in front of the
    // loader's own message, so the error shows both ends.
    ctx.Fail(e.what());
  }
  if (!asset) {
    // The kind is looked up only to word the message; an unregistered one is called "asset".
    const AssetKind* k = AssetKinds::Find(kind);
    ctx.Fail("no " + (k ? k->name : std::string("asset")) + " at '" + path + "'");
  }
  return asset;
}

}  // namespace detail
}  // namespace engine
