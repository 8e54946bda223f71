#pragma once
// Kinds of track objects: obstacles negative, fruit positive. -1 is also the type id by which a
// level table marks an obstacle slot. The fruit kinds are the rows of the fruit table (a kind's
// value is its FruitID); the first five are named here as well, with the table's values.
#include <array>
#include <cstdint>
#include <span>

#include "engine/serial/field_codec.h"

namespace game {

enum class EnemyType : int32_t {
  Iron = -2,
  Board = -1,
  Apple = 1,
  Lime = 2,
  Pepper = 3,
  Banana = 4,
  Orange = 5,
};

}  // namespace game

template <>
struct engine::EnumTraits<game::EnemyType> {
  static std::span<const engine::EnumEntry<game::EnemyType>> Entries() {
    using game::EnemyType;
    static constexpr std::array<engine::EnumEntry<EnemyType>, 7> entries{{{"Iron", EnemyType::Iron},
                                                                          {"Board", EnemyType::Board},
                                                                          {"Apple", EnemyType::Apple},
                                                                          {"Lime", EnemyType::Lime},
                                                                          {"Pepper", EnemyType::Pepper},
                                                                          {"Banana", EnemyType::Banana},
                                                                          {"Orange", EnemyType::Orange}}};
    return entries;
  }
};
