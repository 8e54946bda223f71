#pragma once
// How each field type reads from and writes to JSON. Supported: bool, integers, floats, strings,
// glm vectors, quaternions ([x, y, z, w], or [x, y, z] Euler degrees), colours (glm::vec4), enums
// by name (EnumTraits), std::vector of any of these, references to objects or components of the
// same tree (Handle<T>), assets by resource path (std::shared_ptr<Asset kind>), nested records.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <typeindex>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/serial/asset.h"

namespace engine {

class SceneObject;
class Component;
class ReadContext;

// Resolves {"ref": "a/b", "component": "Kind"} against the tree being built (or, while a template
// is only being checked, against its JSON). Returns null for a valid reference that has no live
// object yet (checking), throws LoadError for a dangling one.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  // componentType: the registered name given in the reference, or empty; accepts: null when an
  // object is wanted, else the test that a component is of the field's kind.
  virtual Object* Resolve(std::string_view path, std::string_view componentType, int index,
                          bool (*accepts)(const Component*), ReadContext& ctx) = 0;
};

class ReadContext {
 public:
  ReadContext(std::string_view file, AssetSource* source, RefResolver* refs = nullptr)
      : file_(file), source_(source), refs_(refs) {}
  [[noreturn]] void Fail(std::string_view message) const;
  // Field path kept for messages: "components[1].Type".
  void Push(std::string_view part) { path_.emplace_back(part); }
  void Pop() { path_.pop_back(); }
  std::string FieldPath() const;
  std::string_view file() const { return file_; }
  AssetSource* source() const { return source_; }
  RefResolver* refs() const { return refs_; }
  // Handle references name live objects by slot: only a copy of a live object writes them, so
  // only its reading takes them; in a file they would reach any object of the scene.
  bool allowHandles = false;

 private:
  std::string file_;
  AssetSource* source_;
  RefResolver* refs_;
  std::vector<std::string> path_;
};

// Turns references into paths relative to the root being written (a live object being copied);
// references that leave the tree keep pointing at the same object.
// Assets by kind and path; the key is AssetKey(path, kind).
using AssetMap = std::unordered_map<std::string, std::shared_ptr<Asset>>;
std::string AssetKey(std::string_view path, std::type_index kind);

class WriteContext {
 public:
  explicit WriteContext(const SceneObject* root, AssetMap* assets = nullptr) : root_(root), assets_(assets) {}
  nlohmann::json Ref(const Object* target) const;
  // The asset's path, remembered with the asset so a copy can be built without loading it again.
  // An asset made at run time (no path) gets a name of its own.
  nlohmann::json AssetRef(const std::shared_ptr<Asset>& asset, std::type_index kind);

 private:
  const SceneObject* root_;
  AssetMap* assets_;
};

template <class E>
struct EnumEntry {
  std::string_view name;
  E value;
};
// Specialise with `static std::span<const EnumEntry<E>> Entries();` to store an enum by name.
template <class E>
struct EnumTraits;

template <class T, class = void>
struct FieldCodec;

namespace detail {
float ReadFloat(const nlohmann::json& v, ReadContext& ctx);
int64_t ReadInteger(const nlohmann::json& v, ReadContext& ctx, int64_t lo, int64_t hi);
void ReadFloats(const nlohmann::json& v, ReadContext& ctx, float* out, size_t n);
// `accepts` tells whether a component is of the wanted kind (null: a scene object is wanted).
using AcceptsFn = bool (*)(const Component*);
Object* ReadRef(const nlohmann::json& v, ReadContext& ctx, AcceptsFn accepts);
std::shared_ptr<Asset> ReadAsset(const nlohmann::json& v, ReadContext& ctx, std::type_index kind);
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static void Read(bool& out, const nlohmann::json& v, ReadContext& ctx) {
    if (!v.is_boolean()) ctx.Fail("expected true or false");
    out = v.get<bool>();
  }
  static nlohmann::json Write(bool value, WriteContext&) { return value; }
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct FieldCodec<I> {
  static void Read(I& out, const nlohmann::json& v, ReadContext& ctx) {
    constexpr int64_t lo = std::is_signed_v<I> ? static_cast<int64_t>(std::numeric_limits<I>::min()) : 0;
    constexpr int64_t hi = sizeof(I) >= 8 ? std::numeric_limits<int64_t>::max()
                                          : static_cast<int64_t>(std::numeric_limits<I>::max());
    out = static_cast<I>(detail::ReadInteger(v, ctx, lo, hi));
  }
  static nlohmann::json Write(I value, WriteContext&) { return value; }
};

template <class F>
  requires std::is_floating_point_v<F>
struct FieldCodec<F> {
  static void Read(F& out, const nlohmann::json& v, ReadContext& ctx) { out = static_cast<F>(detail::ReadFloat(v, ctx)); }
  static nlohmann::json Write(F value, WriteContext&) { return value; }
};

template <>
struct FieldCodec<std::string> {
  static void Read(std::string& out, const nlohmann::json& v, ReadContext& ctx) {
    if (!v.is_string()) ctx.Fail("expected a string");
    out = v.get<std::string>();
  }
  static nlohmann::json Write(const std::string& value, WriteContext&) { return value; }
};

template <glm::length_t N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static void Read(V& out, const nlohmann::json& v, ReadContext& ctx) { detail::ReadFloats(v, ctx, &out[0], N); }
  static nlohmann::json Write(const V& value, WriteContext&) {
    nlohmann::json a = nlohmann::json::array();
    for (glm::length_t i = 0; i < N; ++i) a.push_back(value[i]);
    return a;
  }
};

template <>
struct FieldCodec<glm::quat> {
  static void Read(glm::quat& out, const nlohmann::json& v, ReadContext& ctx);
  static nlohmann::json Write(const glm::quat& value, WriteContext&) {
    return nlohmann::json::array({value.x, value.y, value.z, value.w});
  }
};

template <class E>
  requires std::is_enum_v<E>
struct FieldCodec<E> {
  static void Read(E& out, const nlohmann::json& v, ReadContext& ctx) {
    if (v.is_string()) {
      for (const auto& e : EnumTraits<E>::Entries())
        if (e.name == v.get_ref<const std::string&>()) {
          out = e.value;
          return;
        }
      ctx.Fail("unknown name '" + v.get<std::string>() + "'");
    }
    if (v.is_number_integer()) {
      const auto n = v.get<int64_t>();
      for (const auto& e : EnumTraits<E>::Entries())
        if (static_cast<int64_t>(e.value) == n) {
          out = e.value;
          return;
        }
      ctx.Fail("no value " + std::to_string(n));
    }
    ctx.Fail("expected a name");
  }
  static nlohmann::json Write(E value, WriteContext&) {
    for (const auto& e : EnumTraits<E>::Entries())
      if (e.value == value) return std::string(e.name);
    return static_cast<int64_t>(value);
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void Read(std::vector<T>& out, const nlohmann::json& v, ReadContext& ctx) {
    if (!v.is_array()) ctx.Fail("expected an array");
    out.clear();
    out.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      ctx.Push("[" + std::to_string(i) + "]");
      FieldCodec<T>::Read(out[i], v[i], ctx);
      ctx.Pop();
    }
  }
  static nlohmann::json Write(const std::vector<T>& value, WriteContext& ctx) {
    nlohmann::json a = nlohmann::json::array();
    for (const T& item : value) a.push_back(FieldCodec<T>::Write(item, ctx));
    return a;
  }
};

template <class T>
struct FieldCodec<Handle<T>> {
  static void Read(Handle<T>& out, const nlohmann::json& v, ReadContext& ctx) {
    if constexpr (std::is_same_v<T, SceneObject>) {
      out = dynamic_cast<SceneObject*>(detail::ReadRef(v, ctx, nullptr));
    } else {
      detail::AcceptsFn accepts = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
      out = dynamic_cast<T*>(detail::ReadRef(v, ctx, accepts));
    }
  }
  static nlohmann::json Write(const Handle<T>& value, WriteContext& ctx) { return ctx.Ref(value.Get()); }
};

template <class A>
  requires std::is_base_of_v<Asset, A>
struct FieldCodec<std::shared_ptr<A>> {
  static void Read(std::shared_ptr<A>& out, const nlohmann::json& v, ReadContext& ctx) {
    out = std::static_pointer_cast<A>(detail::ReadAsset(v, ctx, std::type_index(typeid(A))));
  }
  static nlohmann::json Write(const std::shared_ptr<A>& value, WriteContext& ctx) {
    return ctx.AssetRef(value, std::type_index(typeid(A)));
  }
};

// A live object's copy takes a field's value straight across where writing it and reading it back
// would give that same value (or one made from it alone, as a rotation's normalising): no text in
// between. Copyable says whether the value is one the reading would take; one it would refuse,
// and every type without a FieldCopy (references, assets, records, custom fields), is written and
// read as before, so a copy fails with the same message it always did.
template <class T, class = void>
struct FieldCopy {};

template <class T>
concept DirectCopy = requires(T& out, const T& value) {
  { FieldCopy<T>::Copyable(value) } -> std::same_as<bool>;
  FieldCopy<T>::Copy(out, value);
};

template <>
struct FieldCopy<bool> {
  static bool Copyable(bool) { return true; }
  static void Copy(bool& out, bool value) { out = value; }
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct FieldCopy<I> {
  static bool Copyable(I value) {
    if constexpr (std::is_unsigned_v<I> && sizeof(I) >= 8)
      return value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    else
      return true;
  }
  static void Copy(I& out, I value) { out = value; }
};

// Fields read as floats, whatever their own type.
template <class F>
  requires std::is_floating_point_v<F>
struct FieldCopy<F> {
  static bool Copyable(F value) {
    const double d = static_cast<double>(value);
    return std::isfinite(d) && std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max());
  }
  static void Copy(F& out, F value) { out = static_cast<F>(static_cast<float>(value)); }
};

template <>
struct FieldCopy<std::string> {
  static bool Copyable(const std::string&) { return true; }
  static void Copy(std::string& out, const std::string& value) { out = value; }
};

template <glm::length_t N>
struct FieldCopy<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static bool Copyable(const V& value) {
    for (glm::length_t i = 0; i < N; ++i)
      if (!FieldCopy<float>::Copyable(value[i])) return false;
    return true;
  }
  static void Copy(V& out, const V& value) { out = value; }
};

template <>
struct FieldCopy<glm::quat> {
  static bool Copyable(const glm::quat& value) {
    if (!FieldCopy<glm::vec4>::Copyable(glm::vec4(value.x, value.y, value.z, value.w))) return false;
    return glm::length(value) > 1e-6f;
  }
  static void Copy(glm::quat& out, const glm::quat& value) {
    const glm::quat q(value.w, value.x, value.y, value.z);
    out = q / glm::length(q);
  }
};

// An enum is written by its first name and read back as the first entry of that name.
template <class E>
  requires std::is_enum_v<E>
struct FieldCopy<E> {
  static bool Copyable(E value) {
    for (const auto& e : EnumTraits<E>::Entries())
      if (e.value == value) return true;
    return false;
  }
  static void Copy(E& out, E value) {
    for (const auto& e : EnumTraits<E>::Entries())
      if (e.value == value) {
        for (const auto& byName : EnumTraits<E>::Entries())
          if (byName.name == e.name) {
            out = byName.value;
            return;
          }
      }
  }
};

template <class T>
  requires DirectCopy<T>
struct FieldCopy<std::vector<T>> {
  static bool Copyable(const std::vector<T>& value) {
    for (const T& item : value)
      if (!FieldCopy<T>::Copyable(item)) return false;
    return true;
  }
  static void Copy(std::vector<T>& out, const std::vector<T>& value) {
    out.clear();
    out.resize(value.size());
    for (size_t i = 0; i < value.size(); ++i) FieldCopy<T>::Copy(out[i], value[i]);
  }
};

}  // namespace engine
