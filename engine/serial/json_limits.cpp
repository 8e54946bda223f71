/*
 * Bounds the bracket depth of raw bytes in one pass before the parser sees them, so text nested
 * too deeply is refused before any value is built.
 */
#include "engine/serial/json_limits.h"

#include <string>

#include "engine/serial/asset.h"

namespace engine {

size_t JsonNesting(std::span<const uint8_t> text, size_t limit) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const uint8_t c : text) {
    if (inString) {
      // A backslash shields one byte, so the quote in \" leaves the string open.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // With limit 2, "[[[[" returns 3 at the third bracket and the rest goes unread.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

nlohmann::json ParseJsonFile(std::span<const uint8_t> bytes, std::string_view file) {
  if (JsonNesting(bytes) > kMaxJsonNesting)
    throw LoadError(std::string(file) + ": nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded()) throw LoadError(std::string(file) + ": not valid JSON");
  return json;
}

}  // namespace engine
