/*
 * Moves described objects to and from JSON by field name, and keeps the global table of component
 * kinds that registration fills through Add and loaders search by name or C++ type.
 */
#include "engine/serial/registry.h"

#include <algorithm>

namespace engine {

const FieldInfo* TypeInfo::FindField(std::string_view field) const {
  for (const FieldInfo& f : fields)
    if (f.name == field) return &f;
  return nullptr;
}

void TypeInfo::ReadFields(void* object, const nlohmann::json& node, ReadContext& ctx,
                          std::initializer_list<std::string_view> ignored) const {
  for (const auto& [key, value] : node.items()) {
    bool skip = false;
    for (std::string_view i : ignored) skip = skip || key == i;
    if (skip) continue;
    const FieldInfo* field = FindField(key);
    // Pushed before the lookup so a failure names this key; a throw skips Pop, leaving the path
    // for an outer handler to report.
    ctx.Push(key);
    if (!field) ctx.Fail("unknown field of " + (name.empty() ? std::string("this record") : name));
    field->read(object, value, ctx);
    ctx.Pop();
  }
}

void TypeInfo::FieldsDescribed() {
  readOrder.clear();
  namesUnique = true;
  for (size_t i = 0; i < fields.size(); ++i) {
    for (size_t j = i + 1; j < fields.size(); ++j) namesUnique = namesUnique && fields[i].name != fields[j].name;
    if (fields[i].name != "type" && fields[i].name != "enabled") readOrder.push_back(i);
  }
  // Matches nlohmann::json's sorted object keys: fields "Speed", "Armor" give readOrder {1, 0}.
  std::sort(readOrder.begin(), readOrder.end(), [&](size_t a, size_t b) { return fields[a].name < fields[b].name; });
  describedFields = fields.size();
}

nlohmann::json TypeInfo::WriteFields(const void* object, WriteContext& ctx) const {
  nlohmann::json out = nlohmann::json::object();
  // Of two fields sharing a name the later write wins, while FindField returns the first.
  for (const FieldInfo& f : fields) out[f.name] = f.write(object, ctx);
  return out;
}

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

void ComponentRegistry::Add(std::unique_ptr<TypeInfo> info) {
  // The maps' raw pointers survive growth of types_, which owns each TypeInfo on the heap; fill
  // them before the move empties info.
  byName_[info->name] = info.get();
  byType_[info->type] = info.get();
  types_.push_back(std::move(info));
}

const TypeInfo* ComponentRegistry::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* ComponentRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

}  // namespace engine
