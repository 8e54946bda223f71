/*
 * Loads the two tables through the load manager and turns a stored level number into the row to
 * play. The number is raised to at least 1, then looked up by position; past the last row, a
 * generated row is kept and returned instead. Row lookups throw until Init has run, while the
 * stored number can be read before it.
 */
#include "game/level/level_data_center.h"

#include <stdexcept>
#include <string>

#include "engine/prefs/prefs.h"
#include "engine/serial/config_asset.h"
#include "game/core/load_manager.h"
#include "game/core/load_path_manager.h"
#include "game/core/name_manage.h"
#include "game/level/level_rule.h"

namespace game {
namespace {

template <class Table>
std::shared_ptr<const Table> LoadTable(std::string_view path) {
  // The cast also gives null for an asset of another type, which then ends in the same LoadError.
  auto asset = std::dynamic_pointer_cast<engine::ConfigAsset>(LoadManager::Instance().ResPrefebPool(path));
  if (!asset) throw engine::LoadError("no table at the resource path '" + std::string(path) + "'");
  return asset->As<Table>();
}

}  // namespace

void LevelDataCenter::Init() {
  // A table already held is kept, so calling Init again after the fruit table failed retries only
  // that one.
  if (!entityLevel) entityLevel = LoadTable<Entity_Level>(LoadPathManager::Entity_Level);
  if (!entityFruitValue) entityFruitValue = LoadTable<Entity_FruitValue>(LoadPathManager::Entity_FruitValue);
}

const Entity_Level::Param& LevelDataCenter::LevelParam(int32_t _id) const {
  if (!entityLevel || _id < 0 || static_cast<size_t>(_id) >= entityLevel->param.size())
    throw std::out_of_range("the level table has no row " + std::to_string(_id));
  return entityLevel->param[static_cast<size_t>(_id)];
}

const Entity_FruitValue::Param& LevelDataCenter::FruitParam(int32_t _id) const {
  if (!entityFruitValue || _id < 0 || static_cast<size_t>(_id) >= entityFruitValue->param.size())
    throw std::out_of_range("the fruit table has no row " + std::to_string(_id));
  return entityFruitValue->param[static_cast<size_t>(_id)];
}

const std::vector<Entity_FruitValue::Param>& LevelDataCenter::FruitKinds() const {
  static const std::vector<Entity_FruitValue::Param> none;
  return entityFruitValue ? entityFruitValue->param : none;
}

int32_t LevelDataCenter::CurLevel() const {
  return engine::PlayerPrefs::GetInt(NameManage::CurLevel, 1);
}

void LevelDataCenter::SetCurLevel(int32_t _level) {
  engine::PlayerPrefs::SetInt(NameManage::CurLevel, _level);
}

int32_t LevelDataCenter::RowOfLevel(int32_t level) const {
  const size_t rows = entityLevel ? entityLevel->param.size() : 0;
  if (rows == 0) throw std::out_of_range("the level table has no rows");
  // With 10 rows, level 10 gives row 9, while level 11 gives row 10, past the end, so -1. Level 0
  // plays as 1 and gives row 0.
  const size_t row = static_cast<size_t>(PlayedLevel(level) - 1);
  return row < rows ? static_cast<int32_t>(row) : -1;
}

const Entity_Level::Param& LevelDataCenter::LevelOf(int32_t level) const {
  const int32_t row = RowOfLevel(level);
  if (row >= 0) return LevelParam(row);
  const int32_t played = PlayedLevel(level);
  // Asking for another level past the table overwrites generated_, so a reference returned earlier
  // then shows the new level's row.
  if (generatedLevel_ != played) {
    const int32_t kinds = static_cast<int32_t>(FruitKinds().size());
    if (kinds == 0) throw std::out_of_range("the fruit table has no kinds to make level " + std::to_string(played));
    generated_ = LevelRule::Make(played, kinds);
    generatedLevel_ = played;
  }
  return generated_;
}

}  // namespace game
