/*
 * Turns the "T:N" texts of a level row into one flat queue of slots. LoadConfigList passes each
 * text to ParseEntry, which splits it at the colons and hands the first two parts to ParseInt; the
 * first text that fails ends the expansion with an exception.
 */
#include "game/level/level_config_controller.h"

#include <charconv>
#include <stdexcept>

namespace game {
namespace {

bool ParseInt(std::string_view text, int32_t& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // One sign at most: from_chars takes a '-' of its own, so "+-1" would otherwise read as -1.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The number must reach the end of the text: "12x" is refused, though out already holds 12 by
  // then.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool LevelConfigController::ParseEntry(std::string_view text, Entry& out, std::string* error) {
  out = Entry{};
  std::string_view parts[2];
  size_t n = 0;
  size_t start = 0;
  // The extra pass at i == text.size() closes the last part, so "3:5:7" keeps "3" and "5" and
  // counts three parts.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ':') continue;
    if (n < 2) parts[n] = text.substr(start, i - start);
    ++n;
    start = i + 1;
  }
  out.parts = n;
  if (n < 2) {
    if (error) *error = "not of the form T:N (no ':')";
    return false;
  }
  if (!ParseInt(parts[0], out.typeId)) {
    if (error) *error = "the type id '" + std::string(parts[0]) + "' is not a 32-bit integer";
    return false;
  }
  if (!ParseInt(parts[1], out.count)) {
    if (error) *error = "the count '" + std::string(parts[1]) + "' is not a 32-bit integer";
    return false;
  }
  return true;
}

std::deque<LevelConfigEntity> LevelConfigController::LoadConfigList(const Entity_Level::Param& p) const {
  std::deque<LevelConfigEntity> slots;
  for (const std::string& text : p.FruitTypesNew) {
    Entry entry;
    std::string error;
    // Slots built from earlier entries are dropped by the throw; LevelController::InitData has
    // cleared its list by then, so that list stays empty.
    if (!ParseEntry(text, entry, &error))
      throw std::invalid_argument("level " + std::to_string(p.Level) + ": entry '" + text + "': " + error);
    for (int32_t i = 0; i < entry.count; ++i) slots.emplace_back(entry.typeId);
  }
  return slots;
}

}  // namespace game
