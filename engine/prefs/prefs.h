#pragma once
// Player preferences: integer keys kept in "prefs.json" (a flat JSON object of integers) in the
// data folder. Every write replaces the file atomically (temp file in the same folder, flush,
// rename), so a crash leaves either the old file or the new one, never half of one.
//
// Several runs may share one data folder (two windows; in the browser, two tabs over one store),
// so a save never writes this run's values over the file blindly: under a lock (flock on
// "prefs.json.lock") it reads the file as it is now and merges this run's changes into it, key by
// key, by the key's rule (MergeRuleOf): progress that only grows keeps the larger value, a
// running total adds what this run earned since it last synced, and any other key this run
// changed is this run's value while keys it did not change keep what the file holds. A run alone
// on its folder writes exactly what it holds, as before.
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
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Runtime;

// How a key's stored value and this run's value meet at a save.
enum class PrefMerge {
  Replace,  // this run's value when this run changed it, else the stored one
  Larger,   // progress that only grows: the larger of the two wins
  Added,    // a running total: the stored value plus what this run added since it last synced
};
using PrefValues = std::map<std::string, int, std::less<>>;

class Prefs {
 public:
  static constexpr int kBrokenCopies = 10;

  explicit Prefs(Runtime& rt);
  // For tools and tests: preferences in an explicit folder.
  explicit Prefs(std::string folder);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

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

  // The rule of a key: the growing keys of the game's progress are listed in prefs.cpp (exact
  // names and "Name_" prefixes); every other key is Replace.
  static PrefMerge MergeRuleOf(std::string_view key);
  // Parses the file's text: a flat JSON object of 32-bit integers, else false with the problem.
  static bool ParseValues(const std::vector<uint8_t>& bytes, PrefValues& into, std::string& problem);

  // The browser keeps the file in a store of its own (IndexedDB) that the page reads and writes;
  // each save there is a merge the page asks for inside one store transaction.
  // Merge: this run's changes merged into `current` (the store's value now; nullopt when it holds
  // none). Settle: the page's answer once the transaction is over; only a save that reached the
  // store counts as synced, so a failed one is merged again by the next save.
  std::string MergeForStore(const std::optional<std::string>& current);
  void SettleStoreSave(bool stored);
  // The browser gives no lasting store (no IndexedDB, or it was refused): the run plays and keeps
  // its progress in memory only. Not a failed save: the page says so to the player.
  void SetMemoryOnly(const std::string& why);
  // Saves go to the page (MergeForStore) instead of the file: the browser's own preferences.
  void SaveThroughPage() { forPage_ = true; }
  bool memoryOnly() const { return memoryOnly_; }

 private:
  void Load();
  bool MoveAside(std::string& aside, std::string& error);
  bool Write(const std::string& text);
  bool Save();
  PrefValues Merge(const PrefValues& current) const;
  void Synced(const PrefValues& merged, const PrefValues& viewAtMerge);

  std::string folder_;
  std::string file_;
  bool loaded_ = false;
  std::string blocked_;  // non-empty: the file is left alone for the whole run
  int failedSaves_ = 0;
  bool memoryOnly_ = false;
  PrefValues values_;  // what the game sees
  PrefValues stored_;  // what the file holds (last read or written)
  PrefValues synced_;  // what the game saw at the last read or write: changes are measured from it
  std::optional<std::pair<PrefValues, PrefValues>> pending_;  // browser: merged, view at merge
  std::set<std::string, std::less<>> grownElsewhere_;  // growing keys another run raised
  bool forPage_ = false;  // the browser's preferences, which the page stores
};

// The game's view: the current runtime's preferences.
class PlayerPrefs {
 public:
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static bool HasKey(std::string_view key);
};

}  // namespace engine
