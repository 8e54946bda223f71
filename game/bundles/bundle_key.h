#pragma once
// The one-byte key the bundle files are scrambled with. The package tool scrambles with it and
// the game descrambles with it, so both take it from here: the default below, or the setting
// KESTRUM_BUNDLE_KEY (environment; the tool also takes --bundle-key) when a build uses another.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

inline constexpr uint8_t kDefaultBundleKey = 0xA7;
inline constexpr const char* kBundleKeySetting = "KESTRUM_BUNDLE_KEY";

// A key written as decimal ("167") or hexadecimal ("0xA7"); none when the text is not one byte.
inline std::optional<uint8_t> ParseBundleKey(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value > 0xFF)
    return std::nullopt;
  return static_cast<uint8_t>(value);
}

}  // namespace game
