#pragma once
// The fruit table (config asset "ConfigAsset/FruitValue"): loaded and looked up by position; no
// game rule reads it (a hit always scores 2).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/serial/registry.h"

namespace game {

struct Entity_FruitValue {
  struct Param {
    int32_t Type = 0;
    std::string FruitName;
    int32_t FruitID = 0;
    std::string Score;  // a text, as stored

    static void Describe(engine::TypeBuilder<Param>& t) {
      t.Field("Type", &Param::Type)
          .Field("FruitName", &Param::FruitName)
          .Field("FruitID", &Param::FruitID)
          .Field("Score", &Param::Score);
    }
  };

  std::vector<Param> param;

  static void Describe(engine::TypeBuilder<Entity_FruitValue>& t) {
    t.Field("param", &Entity_FruitValue::param);
  }
};

}  // namespace game
