#pragma once
// JSON from outside, parsed with a bound on nesting. The parser itself keeps its own stack, but
// the code that walks a parsed value (checks, copies, the glTF reader) recurses once per level:
// a file of a million brackets must fail as a load error, not run the stack out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Far past any real content (a template nested 256 objects deep is about 520 levels of JSON).
inline constexpr size_t kMaxJsonNesting = 1024;

// The deepest nesting of arrays and objects in the text, strings skipped; counting stops once
// it passes `limit` (the result is then limit + 1).
size_t JsonNesting(std::span<const uint8_t> text, size_t limit = kMaxJsonNesting);

// Parses the file's bytes; throws LoadError naming `file` when they are not JSON or nest
// deeper than kMaxJsonNesting.
nlohmann::json ParseJsonFile(std::span<const uint8_t> bytes, std::string_view file);

}  // namespace engine
