#pragma once
// Ad placement ids, as the native ad library knows them. The ad operations take them as plain
// 32-bit integers (`id`, `adpos`), so the values are a contract with the native side.
#include <cstdint>

namespace game {

enum class ADVideoID : int32_t {
  None = 0,
  Banner = 1,
  EnterOther = 11,
  OfflineCoin = 21,
  Death = 22,
  EndCoin = 23,
  WeaponLvMax = 24,
};

}  // namespace game
