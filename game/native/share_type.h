#pragma once
// Where a share was started from.
#include <cstdint>

namespace game {

enum class ShareType : int32_t {
  None = 0,
  HomePage = 1,
  Continue = 2,
  Clearing = 3,
};

}  // namespace game
