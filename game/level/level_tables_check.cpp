#include "game/level/level_tables_check.h"

#include <typeindex>

#include "engine/assets/resources.h"
#include "engine/serial/config_asset.h"
#include "engine/serial/json_limits.h"
#include "engine/serial/template.h"
#include "game/core/load_path_manager.h"
#include "game/level/entity_fruit_value.h"
#include "game/level/entity_level.h"
#include "game/level/level_config_controller.h"

namespace game {
namespace {

std::string FileOf(std::string_view path) {
  return "resources/" + std::string(path) + ".json";
}

// The config asset at `path` read as Table; null with a message in `errors` when it is missing
// or does not fit.
template <class Table>
std::shared_ptr<const Table> ReadTable(engine::Resources& resources, std::string_view path,
                                       std::vector<std::string>& errors) {
  const std::string file = FileOf(path);
  try {
    auto asset = std::static_pointer_cast<engine::ConfigAsset>(
        resources.LoadOrThrow(path, std::type_index(typeid(engine::ConfigAsset))));
    if (!asset) {
      errors.push_back(file + ": missing (the game loads its table from \"" + std::string(path) + "\")");
      return nullptr;
    }
    return asset->As<Table>();
  } catch (const engine::LoadError& e) {
    const std::string what = e.what();
    errors.push_back(what.find(file) == std::string::npos ? file + ": " + what : what);
    return nullptr;
  }
}

void CheckLevelRow(const std::string& file, size_t row, const Entity_Level::Param& p,
                   std::vector<std::string>& errors) {
  const std::string where =
      file + ": row " + std::to_string(row) + " (Level " + std::to_string(p.Level) + ")";
  long long slots = 0;
  bool entriesOk = true;
  for (size_t i = 0; i < p.FruitTypesNew.size(); ++i) {
    const std::string& text = p.FruitTypesNew[i];
    const std::string entry = where + ", FruitTypesNew[" + std::to_string(i) + "] \"" + text + "\": ";
    LevelConfigController::Entry e;
    std::string why;
    if (!LevelConfigController::ParseEntry(text, e, &why)) {
      errors.push_back(entry + why);
      entriesOk = false;
      continue;
    }
    if (e.parts != 2) {
      errors.push_back(entry + "not of the form T:N (" + std::to_string(e.parts) + " parts)");
      entriesOk = false;
      continue;
    }
    if (e.typeId < -1) {
      errors.push_back(entry + "type id " + std::to_string(e.typeId) +
                       " is below -1 (-1 is an obstacle, 0 and up a fruit)");
      entriesOk = false;
      continue;
    }
    const long long before = slots;
    if (e.count > 0) slots += e.count;
    if (before <= kMaxLevelSlots && slots > kMaxLevelSlots) {
      errors.push_back(entry + "makes the level " + std::to_string(slots) + " slots long, more than " +
                       std::to_string(kMaxLevelSlots));
      entriesOk = false;
    }
  }
  if (entriesOk && slots < kMinLevelSlots)
    errors.push_back(where + ": " + std::to_string(slots) + " slots; a level needs at least " +
                     std::to_string(kMinLevelSlots));
}

// The root of the template at `path` carries a component of one of `kinds`.
void CheckTemplate(engine::Resources& resources, std::string_view path,
                   std::initializer_list<std::string_view> kinds, std::vector<std::string>& errors) {
  const std::string file = "resources/" + std::string(path) + ".prefab.json";
  try {
    auto tree = std::static_pointer_cast<engine::Template>(
        resources.LoadOrThrow(path, std::type_index(typeid(engine::Template))));
    if (!tree) {
      errors.push_back(file + ": missing (the game loads the template \"" + std::string(path) + "\")");
      return;
    }
    if (kinds.size() == 0) return;
    if (const auto components = tree->root.find("components");
        components != tree->root.end() && components->is_array())
      for (const auto& c : *components)
        for (std::string_view kind : kinds)
          if (c.value("type", std::string()) == kind) return;
    std::string names;
    for (std::string_view kind : kinds) names += (names.empty() ? "" : " or ") + std::string(kind);
    errors.push_back(file + ": the root has no " + names);
  } catch (const engine::LoadError& e) {
    errors.push_back(e.what());
  }
}

bool HoldsComponent(const nlohmann::json& node, std::string_view kind) {
  if (node.is_object()) {
    if (auto t = node.find("type"); t != node.end() && t->is_string() && *t == kind) return true;
    for (const auto& [key, value] : node.items())
      if (HoldsComponent(value, kind)) return true;
  } else if (node.is_array()) {
    for (const auto& value : node)
      if (HoldsComponent(value, kind)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> CheckLevelTables(engine::Resources& resources) {
  std::vector<std::string> errors;
  const std::string levelFile = FileOf(LoadPathManager::Entity_Level);
  if (auto levels = ReadTable<Entity_Level>(resources, LoadPathManager::Entity_Level, errors)) {
    if (levels->param.empty()) errors.push_back(levelFile + ": the level table has no rows");
    for (size_t row = 0; row < levels->param.size(); ++row)
      CheckLevelRow(levelFile, row, levels->param[row], errors);
  }
  ReadTable<Entity_FruitValue>(resources, LoadPathManager::Entity_FruitValue, errors);
  return errors;
}

bool HasLevelTable(engine::Resources& resources) {
  engine::Package* package = resources.package();
  return package && package->Exists(FileOf(LoadPathManager::Entity_Level));
}

std::vector<std::string> CheckGameContent(engine::Resources& resources) {
  std::vector<std::string> errors = CheckLevelTables(resources);
  CheckTemplate(resources, LoadPathManager::Player, {"Player"}, errors);
  for (const char* model : {"1", "2"})
    CheckTemplate(resources, std::string(LoadPathManager::Knife) + model, {}, errors);
  CheckTemplate(resources, std::string(LoadPathManager::FoodObj) + "0", {"EnemyObstacle"}, errors);
  CheckTemplate(resources, LoadPathManager::FinishEnemy, {"FinishEnemy"}, errors);
  CheckTemplate(resources, LoadPathManager::KnifParticle, {"ParticleBase"}, errors);
  return errors;
}

bool SceneRunsGame(engine::Resources& resources, std::string_view scene) {
  engine::Package* package = resources.package();
  if (!package) return false;
  auto bytes = package->Read("scenes/" + std::string(scene) + ".scene.json");
  if (!bytes || engine::JsonNesting(*bytes) > engine::kMaxJsonNesting) return false;  // walked by recursion
  const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  return !json.is_discarded() && HoldsComponent(json, "WorldSystem");
}

}  // namespace game
