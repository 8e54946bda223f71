#pragma once
// Expands a level row into its track slots, in the order the table gives them.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "game/core/singleton.h"
#include "game/level/entity_level.h"
#include "game/level/level_config_entity.h"

namespace game {

class LevelConfigController : public Singleton<LevelConfigController> {
 public:
  // One "T:N" entry of FruitTypesNew, split at every ':'.
  struct Entry {
    int32_t typeId = 0;
    int32_t count = 0;
    size_t parts = 0;  // how many ':'-separated parts the entry had; the expansion reads two
  };
  // False when the entry has fewer than two parts or its first two parts are not 32-bit signed
  // decimal integers; `error` then says which.
  static bool ParseEntry(std::string_view text, Entry& out, std::string* error = nullptr);

  // The slots of row `p`: for each entry T:N, N slots of type id T (none when N <= 0).
  // Throws std::invalid_argument naming the entry when one does not parse; the table check at
  // start-up refuses such tables, so a level never fails half-way.
  std::deque<LevelConfigEntity> LoadConfigList(const Entity_Level::Param& p) const;
};

}  // namespace game
