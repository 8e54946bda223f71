#pragma once
// Player preferences: integer keys kept in "prefs.json" (a flat JSON object of integers) in the
// data folder. Every write replaces the file atomically (temp file in the same folder, flush,
// rename), so a crash leaves either the old file or the new one, never half of one. A broken
// file reads as defaults with a warning and is moved aside to "prefs.json.broken".
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace engine {

class Runtime;

class Prefs {
 public:
  explicit Prefs(Runtime& rt);
  // For tools and tests: preferences in an explicit folder.
  explicit Prefs(std::string folder);

  int GetInt(std::string_view key, int defaultValue = 0);
  // Stores the value and writes the file; false (with an error logged) when it cannot be written,
  // in which case the value is kept in memory and the old file stays as it was.
  bool SetInt(std::string_view key, int value);
  bool HasKey(std::string_view key);
  const std::string& filePath() const { return file_; }

  // Runs between writing the temp file and renaming it; lets tests stand in for a crash there.
  std::function<void()> beforeRename;

 private:
  void Load();
  bool Write();

  std::string folder_;
  std::string file_;
  bool loaded_ = false;
  std::map<std::string, int, std::less<>> values_;
};

// The game's view: the current runtime's preferences.
class PlayerPrefs {
 public:
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static bool HasKey(std::string_view key);
};

}  // namespace engine
