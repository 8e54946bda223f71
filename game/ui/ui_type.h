#pragma once
// The page enumerations: which layer a page lives in, whether it takes part in back navigation,
// and two settings the stack only records. Values are stored data: 32-bit, as listed.
#include <cstdint>
#include <string_view>

namespace game {

enum class UIType : int32_t { CompoundRoot = 0, Normal = 1, Fixed = 2, PopUp = 3, None = 4 };
enum class UIMode : int32_t { DoNothing = 0, HideOther = 1, NeedBack = 2, NoNeedBack = 3 };
enum class UICollider : int32_t { None = 0, Normal = 1, WithBg = 2 };
enum class UIMove : int32_t { None = 0, FromTop = 1 };

// The values' names, as ToString prints them.
std::string_view NameOf(UIType type);
std::string_view NameOf(UIMode mode);
std::string_view NameOf(UICollider collider);
std::string_view NameOf(UIMove move);

}  // namespace game
