#pragma once
// One value of a bus publication: a 32-bit integer, a 32-bit float, a boolean or a string.
// Values keep the kind they were made with; a listener's parameter matches only that kind (an
// integer never passes for a float).
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

namespace game {

class EventValue {
 public:
  enum class Kind : uint8_t { Int, Float, Bool, String };

  EventValue(int32_t v) : value_(v) {}                        // NOLINT: implicit, like the literal
  EventValue(float v) : value_(v) {}                          // NOLINT
  EventValue(double v) : value_(static_cast<float>(v)) {}     // NOLINT: 0.5 reads as a float payload
  EventValue(bool v) : value_(v) {}                           // NOLINT
  EventValue(const char* v) : value_(std::string(v)) {}       // NOLINT
  EventValue(std::string v) : value_(std::move(v)) {}         // NOLINT
  EventValue(std::string_view v) : value_(std::string(v)) {}  // NOLINT

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  template <class T>
  bool Is() const {
    return std::holds_alternative<T>(value_);
  }
  // The value as T; T must be its kind (check with Is<T>() first).
  template <class T>
  const T& Get() const {
    return std::get<T>(value_);
  }

  // "int", "float", "bool", "string".
  static std::string_view KindName(Kind kind);
  std::string_view KindName() const { return KindName(kind()); }

  // Integers as JSON integers, floats as JSON numbers with a decimal point (the float's shortest
  // decimal form, so 0.1f writes as 0.1), booleans and strings as themselves.
  nlohmann::json ToJson() const;

  bool operator==(const EventValue&) const = default;

 private:
  std::variant<int32_t, float, bool, std::string> value_;
};

}  // namespace game
