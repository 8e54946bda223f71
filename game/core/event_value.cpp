#include "game/core/event_value.h"

#include <charconv>
#include <cmath>

namespace game {

std::string_view EventValue::KindName(Kind kind) {
  switch (kind) {
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float";
    case Kind::Bool:
      return "bool";
    case Kind::String:
      return "string";
  }
  return "?";
}

nlohmann::json EventValue::ToJson() const {
  switch (kind()) {
    case Kind::Int:
      return Get<int32_t>();
    case Kind::Bool:
      return Get<bool>();
    case Kind::String:
      return Get<std::string>();
    case Kind::Float: {
      const float f = Get<float>();
      if (!std::isfinite(f)) return nullptr;  // JSON has no infinities
      // Widening 0.1f gives 0.10000000149011612; going through the float's shortest text
      // keeps what the publisher wrote. The JSON writer always adds a decimal point to floats.
      char text[32];
      const auto written = std::to_chars(text, text + sizeof(text), f);
      double widened = f;
      std::from_chars(text, written.ptr, widened);
      return widened;
    }
  }
  return nullptr;
}

}  // namespace game
