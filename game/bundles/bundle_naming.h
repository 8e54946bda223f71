#pragma once
// How a load path names its bundle file, shared by the manager and the package tool:
// SHA-1 of the lower-cased path, as 40 lower-case hex digits, then ".kestrum".
#include <string>
#include <string_view>

namespace game {

inline constexpr std::string_view kBundleExtension = ".kestrum";

// Lower case of the ASCII letters; other characters, multi-byte UTF-8 ones included, are kept.
// The program and the tool use this same rule, so a name computed by one is found by the other.
std::string ToLowerPath(std::string_view path);

std::string BundleFileName(std::string_view loadPath);

}  // namespace game
