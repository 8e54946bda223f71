#include "game/actors/enemy_base.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/serial/config_asset.h"
#include "game/core/load_path_manager.h"

namespace game {

nlohmann::json WriteEnemyType(EnemyType type) {
  // A value without an entry falls through to its number, so 0 is written as 0 and Apple as
  // "Apple".
  for (const auto& e : engine::EnumTraits<EnemyType>::Entries())
    if (e.value == type) return std::string(e.name);
  return static_cast<int32_t>(type);
}

namespace {

// A fruit kind named by the fruit table: its FruitID, the kind's EnemyType value. The obstacles
// and the design's first five fruit are named by EnemyType itself; a kind added to the table is
// known by its row alone.
bool FruitKindByName(std::string_view name, engine::ReadContext& ctx, EnemyType& out) {
  engine::AssetSource* source = ctx.source();
  if (!source) return false;
  std::shared_ptr<engine::ConfigAsset> table;
  try {
    table = source->Load<engine::ConfigAsset>(LoadPathManager::Entity_FruitValue);
  } catch (const engine::LoadError&) {
    return false;  // the table's own check names its fault
  }
  if (!table) return false;
  const nlohmann::json& data = table->data;
  const auto rows = data.is_object() ? data.find("param") : data.end();
  if (rows == data.end() || !rows->is_array()) return false;
  for (const nlohmann::json& row : *rows) {
    if (!row.is_object()) continue;
    const auto n = row.find("FruitName"), id = row.find("FruitID");
    if (n != row.end() && n->is_string() && *n == name && id != row.end() && id->is_number_integer()) {
      const int64_t value = id->get<int64_t>();
      if (value < INT32_MIN || value > INT32_MAX) return false;
      out = static_cast<EnemyType>(value);
      return true;
    }
  }
  return false;
}

}  // namespace

void ReadEnemyType(EnemyType& out, const nlohmann::json& v, engine::ReadContext& ctx) {
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n < INT32_MIN || n > INT32_MAX) ctx.Fail("out of range");
    out = static_cast<EnemyType>(n);
    return;
  }
  if (v.is_string()) {
    const std::string& name = v.get_ref<const std::string&>();
    for (const auto& e : engine::EnumTraits<EnemyType>::Entries())
      if (e.name == name) {
        out = e.value;
        return;
      }
    if (FruitKindByName(name, ctx, out)) return;
    ctx.Fail("unknown kind '" + name + "' (neither Iron, Board nor a FruitName of the fruit table)");
  }
  engine::FieldCodec<EnemyType>::Read(out, v, ctx);
}

void EnemyBase::TranslateSelf(glm::vec3 local) {
  engine::Transform& t = transform();
  glm::vec3 step = t.localRotation * local;
  // localPosition counts in the parent's scaled units, so a step of 0.24 under a parent of scale 2
  // becomes 0.12 and still covers 0.24 in the world.
  if (const engine::Transform* parent = t.parent()) step /= parent->lossyScale();
  t.localPosition += step;
}

}  // namespace game
