#pragma once
// The component registry: each component kind (and each plain record type of a config asset)
// names its type and its fields once, in a static Describe function next to the class:
//
//   class Enemy : public engine::Component {
//    public:
//     float Distance = 3.0f;
//     EnemyType Type = EnemyType::Apple;
//     static void Describe(engine::TypeBuilder<Enemy>& t) {
//       t.Field("Distance", &Enemy::Distance).Field("Type", &Enemy::Type);
//     }
//   };
//   engine::ComponentRegistry::Global().Register<Enemy>("Enemy");
//
// The template loader, the cloner and the config-asset reader use only these descriptions.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/serial/field_codec.h"
#include "engine/scene/component.h"

namespace engine {

struct FieldInfo {
  std::string name;
  std::function<void(void* object, const nlohmann::json& value, ReadContext& ctx)> read;
  std::function<nlohmann::json(const void* object, WriteContext& ctx)> write;
  // Set for the field types with a FieldCopy: the value taken straight across in a live copy.
  std::function<bool(const void* object)> copyable;
  std::function<void(void* object, const void* from)> copy;
};

struct TypeInfo {
  std::string name;
  std::type_index type{typeid(void)};
  bool isComponent = false;
  std::function<std::unique_ptr<Component>()> create;  // components only
  std::vector<FieldInfo> fields;
  // Set once the fields are described: the order a written-out object's fields are read back in
  // (by name, as its text holds them, without "type" and "enabled", which a component's text
  // uses itself), and whether no two fields share a name.
  std::vector<size_t> readOrder;
  bool namesUnique = true;
  size_t describedFields = 0;  // fields added after that are not in readOrder
  void FieldsDescribed();

  const FieldInfo* FindField(std::string_view field) const;
  // Reads every field present in `node` (other keys listed in `ignored` are skipped); an unknown
  // key or a value of the wrong type throws LoadError naming the field.
  void ReadFields(void* object, const nlohmann::json& node, ReadContext& ctx,
                  std::initializer_list<std::string_view> ignored = {}) const;
  nlohmann::json WriteFields(const void* object, WriteContext& ctx) const;
};

template <class C>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}
  template <class M>
  TypeBuilder& Field(std::string name, M C::*member) {
    FieldInfo field;
    field.name = std::move(name);
    field.read = [member](void* o, const nlohmann::json& v, ReadContext& ctx) {
      FieldCodec<M>::Read(static_cast<C*>(o)->*member, v, ctx);
    };
    field.write = [member](const void* o, WriteContext& ctx) {
      return FieldCodec<M>::Write(static_cast<const C*>(o)->*member, ctx);
    };
    if constexpr (DirectCopy<M>) {
      field.copyable = [member](const void* o) { return FieldCopy<M>::Copyable(static_cast<const C*>(o)->*member); };
      field.copy = [member](void* o, const void* from) {
        FieldCopy<M>::Copy(static_cast<C*>(o)->*member, static_cast<const C*>(from)->*member);
      };
    }
    info_.fields.push_back(std::move(field));
    return *this;
  }
  // A field with its own reading and writing (a value kept in another form than it is stored).
  TypeBuilder& Custom(std::string name, std::function<void(C&, const nlohmann::json&, ReadContext&)> read,
                      std::function<nlohmann::json(const C&, WriteContext&)> write) {
    FieldInfo field;
    field.name = std::move(name);
    field.read = [read](void* o, const nlohmann::json& v, ReadContext& ctx) { read(*static_cast<C*>(o), v, ctx); };
    field.write = [write](const void* o, WriteContext& ctx) { return write(*static_cast<const C*>(o), ctx); };
    info_.fields.push_back(std::move(field));
    return *this;
  }

 private:
  TypeInfo& info_;
};

template <class T>
concept Describable = requires(TypeBuilder<T>& b) { T::Describe(b); };

class ComponentRegistry {
 public:
  static ComponentRegistry& Global();

  // Registering a name twice keeps the first registration (libraries may register defensively).
  template <class C>
  void Register(std::string name) {
    if (byName_.count(name)) return;
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = std::type_index(typeid(C));
    info->isComponent = true;
    info->create = [] { return std::unique_ptr<Component>(new C()); };
    if constexpr (Describable<C>) {
      TypeBuilder<C> b(*info);
      C::Describe(b);
    }
    info->FieldsDescribed();
    SetComponentTypeName(info->type, name);
    Add(std::move(info));
  }
  template <class R>
  void RegisterRecord(std::string name) {
    if (byName_.count(name)) return;
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = std::type_index(typeid(R));
    if constexpr (Describable<R>) {
      TypeBuilder<R> b(*info);
      R::Describe(b);
    }
    Add(std::move(info));
  }

  const TypeInfo* Find(std::string_view name) const;
  const TypeInfo* Find(std::type_index type) const;
  template <class T>
  const TypeInfo* Find() const {
    return Find(std::type_index(typeid(T)));
  }

 private:
  void Add(std::unique_ptr<TypeInfo> info);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
};

// Nested records (a row of a table) read through their own description.
template <class R>
  requires(Describable<R> && !std::is_base_of_v<Component, R>)
struct FieldCodec<R> {
  static void Read(R& out, const nlohmann::json& v, ReadContext& ctx) {
    const TypeInfo* info = RecordInfo();
    if (!v.is_object()) ctx.Fail("expected an object");
    info->ReadFields(&out, v, ctx);
  }
  static nlohmann::json Write(const R& value, WriteContext& ctx) { return RecordInfo()->WriteFields(&value, ctx); }
  static const TypeInfo* RecordInfo() {
    static const TypeInfo info = [] {
      TypeInfo i;
      i.type = std::type_index(typeid(R));
      TypeBuilder<R> b(i);
      R::Describe(b);
      return i;
    }();
    return &info;
  }
};

// Reads a plain record (a config asset's root) from JSON; throws LoadError naming `file` and the field.
template <class R>
R ReadRecord(const nlohmann::json& json, std::string_view file, AssetSource* source = nullptr) {
  R out{};
  ReadContext ctx(file, source);
  try {
    FieldCodec<R>::Read(out, json, ctx);
  } catch (const nlohmann::json::exception& e) {
    ctx.Fail(std::string("unexpected value (") + e.what() + ")");
  }
  return out;
}

}  // namespace engine
