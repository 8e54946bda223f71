#pragma once
// The level tables and the current level number. The level controller makes and owns its own
// instance; the tables are loaded once through the template cache.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/core/singleton.h"
#include "game/level/entity_fruit_value.h"
#include "game/level/entity_level.h"

namespace game {

class LevelDataCenter : public Singleton<LevelDataCenter> {
 public:
  LevelDataCenter() = default;

  std::shared_ptr<const Entity_Level> entityLevel;            // null until Init has loaded it
  std::shared_ptr<const Entity_FruitValue> entityFruitValue;  // null until Init has loaded it
  bool IsStartGame = false;  // the level's started flag: track objects move only while set

  // Loads each table not loaded yet. Throws engine::LoadError when a table is missing or does not
  // have the table's fields.
  void Init();

  // Rows by 0-based position; throws std::out_of_range past the table (or before it is loaded).
  const Entity_Level::Param& LevelParam(int32_t _id) const;
  const Entity_FruitValue::Param& FruitParam(int32_t _id) const;
  // Every fruit kind, row k being slot type id k; empty before Init.
  const std::vector<Entity_FruitValue::Param>& FruitKinds() const;

  // The stored level number ("CurLevel", default 1), as stored: read anew on every call.
  int32_t CurLevel() const;
  void SetCurLevel(int32_t _level);

  // The table row that level number `level` plays, or -1 past the last row, where the levels are
  // made by LevelRule; a number of 0 or less plays as level 1.
  int32_t RowOfLevel(int32_t level) const;
  // The row level number `level` plays: the table's, or past it the rule's (made once per level
  // number and kept until another is asked for, so a level's hits allocate nothing).
  const Entity_Level::Param& LevelOf(int32_t level) const;
  // The level number the game is playing: the stored number, 0 or less read as 1.
  static int32_t PlayedLevel(int32_t stored) { return stored < 1 ? 1 : stored; }

 private:
  mutable int32_t generatedLevel_ = 0;  // the level number `generated_` is made for; 0: none
  mutable Entity_Level::Param generated_;
};

}  // namespace game
