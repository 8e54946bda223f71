#pragma once
// The level table (config asset "ConfigAsset/LevelValue"): one row per level, row i is level i + 1.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/serial/registry.h"

namespace game {

struct Entity_Level {
  struct Param {
    int32_t Level = 0;                       // as written in the table; rows are found by position
    std::vector<int32_t> FruitTypes;         // carried, not read
    int32_t LevelLength = 0;                 // the target score: progress is full here
    int32_t ObstacleCount = 0;               // carried, not read
    std::vector<std::string> FruitTypesNew;  // the track, in order: "T:N" adds N slots of type id T
    // Units per second of every track object and the finish in this level, taken when each is
    // placed. A column of our own; rows without it play at 12, the track's usual speed.
    float Speed = 12.0f;

    static void Describe(engine::TypeBuilder<Param>& t) {
      t.Field("Level", &Param::Level)
          .Field("FruitTypes", &Param::FruitTypes)
          .Field("LevelLength", &Param::LevelLength)
          .Field("ObstacleCount", &Param::ObstacleCount)
          .Field("FruitTypesNew", &Param::FruitTypesNew)
          .Field("Speed", &Param::Speed);
    }
  };

  std::vector<Param> param;

  static void Describe(engine::TypeBuilder<Entity_Level>& t) { t.Field("param", &Entity_Level::param); }
};

}  // namespace game
