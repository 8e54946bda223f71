#pragma once
// Player preferences: integer keys kept in "prefs.json" (a flat JSON object of integers) in the
// data folder. Every write replaces the file atomically (temp file in the same folder, flush,
// rename), so a crash leaves either the old file or the new one, never half of one.
//
// The file is the player's progress, so only a missing file starts fresh. A broken one (not JSON,
// not an object, a value that is not a 32-bit integer) reads as defaults with a warning and is
// moved aside first: the newest to "prefs.json.broken", older ones shifted to
// "prefs.json.broken.1" ... ".9", so the last 10 are kept. A file that exists but cannot be read
// (permissions, an I/O error, a folder in its place), or a broken one that cannot be moved
// aside, is left exactly as it is: the run plays on defaults and saves nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Runtime;

class Prefs {
 public:
  static constexpr int kBrokenCopies = 10;

  explicit Prefs(Runtime& rt);
  // For tools and tests: preferences in an explicit folder.
  explicit Prefs(std::string folder);

  int GetInt(std::string_view key, int defaultValue = 0);
  // Stores the value and writes the file; false (with an error logged) when it cannot be written,
  // in which case the value is kept in memory and the old file stays as it was.
  bool SetInt(std::string_view key, int value);
  bool HasKey(std::string_view key);
  const std::string& filePath() const { return file_; }

  // The value the file holds as far as this run knows: what was read at start or last written.
  // Unknown (nullopt) when the file could not be read; defaultValue when it holds no such key.
  std::optional<int> StoredInt(std::string_view key, int defaultValue);
  // Why this run saves nothing (the file could not be read or moved aside); empty when it saves.
  const std::string& blocked();
  // Saves that did not reach the file (refused or failed writes).
  int failedSaves() const { return failedSaves_; }
  // True when some progress of this run is not, or may not be, in the file.
  bool SavingFailed() { return failedSaves_ > 0 || !blocked().empty(); }

  // Runs between writing the temp file and renaming it; lets tests stand in for a crash there.
  std::function<void()> beforeRename;

 private:
  void Load();
  bool Parse(const std::vector<uint8_t>& bytes, std::string& problem);
  bool MoveAside(std::string& aside, std::string& error);
  bool Write();

  std::string folder_;
  std::string file_;
  bool loaded_ = false;
  std::string blocked_;  // non-empty: the file is left alone for the whole run
  int failedSaves_ = 0;
  std::map<std::string, int, std::less<>> values_;  // what the game sees
  std::map<std::string, int, std::less<>> stored_;  // what the file holds (last read or written)
};

// The game's view: the current runtime's preferences.
class PlayerPrefs {
 public:
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static bool HasKey(std::string_view key);
};

}  // namespace engine
