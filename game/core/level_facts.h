#pragma once
// What the pages show of the level being played, kept where both the level (which writes it at
// every lay-out) and the pages (which read it when they show) reach it.
#include <cstdint>

#include "engine/scene/runtime.h"

namespace game {

struct LevelFacts {
  int32_t level = 0;   // the level number being played
  bool bonus = false;  // a bonus level: fruit only, a golden track, "BONUS" on the battle page

  static LevelFacts& Current() { return engine::Runtime::Current().Service<LevelFacts>(); }
};

}  // namespace game
