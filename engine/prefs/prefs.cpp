#include "engine/prefs/prefs.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/paths.h"
#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/scene/runtime.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

enum class ReadResult { Read, Missing, Failed };

// Reads the whole file. Only "no such file" counts as missing: any other failure (no permission,
// an I/O error, a folder or a device in its place) must not be taken for a fresh start.
ReadResult ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
  // Non-blocking, so a FIFO in its place is refused below instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    why = std::strerror(errno);
    return ReadResult::Failed;
  }
  struct stat st {};
  ReadResult result = ReadResult::Read;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    result = ReadResult::Failed;
  } else if (S_ISDIR(st.st_mode)) {
    why = "it is a folder, not a file";
    result = ReadResult::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
    result = ReadResult::Failed;
  } else {
    uint8_t buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        why = std::strerror(errno);
        result = ReadResult::Failed;
        break;
      }
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
  }
  ::close(fd);
  return result;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The keys of the game's progress that only grow, and the running totals. A name ending in '_'
// is a prefix: "LevelBest_" covers "LevelBest_1", "LevelBest_2", ... A new growing key is one
// line here; a key not listed is replaced by the value of whichever run changed it last.
struct MergeRule {
  std::string_view key;
  PrefMerge rule;
};
constexpr MergeRule kMergeRules[] = {
    {"CurLevel", PrefMerge::Larger},     // the level reached
    {"BestScore", PrefMerge::Larger},    // the best value of the score keeper
    {"LevelBest_", PrefMerge::Larger},   // per level: the best score
    {"LevelStars_", PrefMerge::Larger},  // per level: the most stars
    {"Unlocked_", PrefMerge::Larger},    // anything unlocked stays unlocked
    {"TotalScore", PrefMerge::Added},    // the running total of every run
};

// Holds an exclusive flock on the folder's lock file for as long as it lives. The lock file is
// a file of its own because the preferences file is replaced by a rename at every save.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      why_ = std::strerror(errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      why_ = std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }
  const std::string& why() const { return why_; }

 private:
  int fd_ = -1;
  std::string why_;
};

int Clamped(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string ToText(const PrefValues& values) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [k, v] : values) json[k] = v;
  return json.dump(2) + "\n";
}

#ifdef __EMSCRIPTEN__
Prefs* g_pagePrefs = nullptr;  // the preferences the page stores in IndexedDB
std::string g_mergeText;
#endif

}  // namespace

Prefs::Prefs(Runtime& /*rt*/) : Prefs(Paths::persistentDataPath()) {
#ifdef __EMSCRIPTEN__
  SaveThroughPage();
  g_pagePrefs = this;
  // The page tells before the game starts whether it has a lasting store.
  if (EM_ASM_INT({ return Module.kestrumStorageKept === false ? 0 : 1; }) == 0)
    SetMemoryOnly("the browser gives this page no IndexedDB");
#endif
}

Prefs::Prefs(std::string folder) : folder_(std::move(folder)), file_((fs::path(folder_) / "prefs.json").string()) {}

Prefs::~Prefs() {
#ifdef __EMSCRIPTEN__
  if (g_pagePrefs == this) g_pagePrefs = nullptr;
#endif
}

PrefMerge Prefs::MergeRuleOf(std::string_view key) {
  for (const MergeRule& r : kMergeRules) {
    const bool prefix = !r.key.empty() && r.key.back() == '_';
    if (prefix ? key.size() > r.key.size() && key.substr(0, r.key.size()) == r.key : key == r.key) return r.rule;
  }
  return PrefMerge::Replace;
}

void Prefs::SetMemoryOnly(const std::string& why) {
  if (memoryOnly_) return;
  memoryOnly_ = true;
  Log::Warning("progress is not kept: " + why + "; the game plays on and keeps it until the page closes");
}

bool Prefs::ParseValues(const std::vector<uint8_t>& bytes, PrefValues& into, std::string& problem) {
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded()) {
    problem = "it is not valid JSON";
    return false;
  }
  if (!json.is_object()) {
    problem = "it is not a JSON object";
    return false;
  }
  for (const auto& [key, value] : json.items()) {
    // Unsigned and signed integers are told apart before the range check: read as a signed
    // number, 18446744073709551615 would pass as -1. Floats, strings, booleans, null, arrays and
    // objects are no integers at all.
    bool fits = false;
    if (value.is_number_unsigned()) {
      fits = value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max());
    } else if (value.is_number_integer()) {
      const int64_t v = value.get<int64_t>();
      fits = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    }
    if (!fits) {
      problem = "the value of '" + key + "' is " + value.dump() + ", not a 32-bit integer";
      return false;
    }
    into[key] = static_cast<int>(value.get<int64_t>());
  }
  return true;
}

// Shifts the older copies up one number (the oldest beyond the last kBrokenCopies goes), then
// moves the broken file to "prefs.json.broken". Every step must succeed before the next one, or
// a copy would be renamed over another; on any failure the file stays where it is.
bool Prefs::MoveAside(std::string& aside, std::string& error) {
  auto copy = [this](int n) { return file_ + ".broken" + (n == 0 ? std::string() : "." + std::to_string(n)); };
  aside = copy(0);
  const std::string oldest = copy(kBrokenCopies - 1);
  if (Exists(oldest) && ::remove(oldest.c_str()) != 0) {
    error = "cannot remove " + oldest + ": " + std::strerror(errno);
    return false;
  }
  for (int n = kBrokenCopies - 2; n >= 0; --n) {
    if (!Exists(copy(n))) continue;
    if (::rename(copy(n).c_str(), copy(n + 1).c_str()) != 0) {
      error = "cannot rename " + copy(n) + ": " + std::strerror(errno);
      return false;
    }
  }
  if (::rename(file_.c_str(), aside.c_str()) != 0) {
    error = "cannot rename it: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

void Prefs::Load() {
  if (loaded_) return;
  loaded_ = true;
  std::vector<uint8_t> bytes;
  std::string why;
  switch (ReadWhole(file_, bytes, why)) {
    case ReadResult::Missing:
      return;  // no file yet: every key reads as its default
    case ReadResult::Failed:
      blocked_ = "preferences file " + file_ + " cannot be read (" + why + ")";
      Log::Warning(blocked_ + "; playing on defaults, and nothing is saved this run so the file is left as it is");
      return;
    case ReadResult::Read:
      break;
  }
  std::string problem;
  if (ParseValues(bytes, values_, problem)) {
    stored_ = values_;
    synced_ = values_;
    return;
  }
  values_.clear();
  std::string aside, error;
  if (!MoveAside(aside, error)) {
    blocked_ = "preferences file " + file_ + " is broken (" + problem + ") and could not be moved aside (" +
               error + ")";
    Log::Warning(blocked_ + "; playing on defaults, and nothing is saved this run so the file is left as it is");
    return;
  }
  Log::Warning("preferences file " + file_ + " is broken (" + problem + "); using defaults, the broken file is kept as " +
               aside);
}

const std::string& Prefs::blocked() {
  Load();
  return blocked_;
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
  Load();
  auto it = values_.find(key);
  if (it != values_.end()) return it->second;
  // A running total read before any is stored starts from the default the game was given: what
  // the run adds is measured from that, or each run's save would add the default once more.
  if (MergeRuleOf(key) == PrefMerge::Added && synced_.find(key) == synced_.end())
    synced_[std::string(key)] = defaultValue;
  return defaultValue;
}

bool Prefs::HasKey(std::string_view key) {
  Load();
  return values_.find(key) != values_.end();
}

std::optional<int> Prefs::StoredInt(std::string_view key, int defaultValue) {
  Load();
  if (!blocked_.empty()) return std::nullopt;
  // In the browser a save on its way to the store is what the store will hold.
  const PrefValues& stored = pending_ ? pending_->first : stored_;
  auto it = stored.find(key);
  return it == stored.end() ? defaultValue : it->second;
}

bool Prefs::SetInt(std::string_view key, int value) {
  Load();
  values_[std::string(key)] = value;
  if (Trace::Wanted("pref")) Trace::Emit("pref", {{"key", std::string(key)}, {"value", value}});
  if (!blocked_.empty()) {
    ++failedSaves_;
    Log::Error("not saving '" + std::string(key) + "': " + blocked_);
    return false;
  }
  if (!Save()) {
    ++failedSaves_;
    return false;
  }
  return true;
}

// This run's changes since it last synced, merged into the store's values of now.
PrefValues Prefs::Merge(const PrefValues& current) const {
  PrefValues merged = current;
  for (const auto& [key, mine] : values_) {
    const auto was = synced_.find(key);
    const auto cur = current.find(key);
    const bool changedHere = was == synced_.end() || was->second != mine;
    // Nobody else wrote this key since this run last synced: this run's value as it is, so a
    // run alone on its folder keeps every value it sets, lower ones included.
    if (cur == current.end()) {
      merged[key] = mine;
      continue;
    }
    const PrefMerge rule = MergeRuleOf(key);
    if (rule == PrefMerge::Added) {
      // What this run earned since it last synced; a key it had not seen counts whole. (Its
      // own count may differ from the stored one, which holds other runs' points too.)
      const int64_t earned = static_cast<int64_t>(mine) - (was == synced_.end() ? 0 : was->second);
      merged[key] = Clamped(cur->second + earned);
      continue;
    }
    const auto known = stored_.find(key);
    const bool changedThere = known == stored_.end() || known->second != cur->second;
    if (rule == PrefMerge::Larger && (changedThere || grownElsewhere_.count(key))) {
      // Once another run's progress is in, this run's older, lower count never goes over it.
      merged[key] = std::max(mine, cur->second);
      continue;
    }
    if (!changedThere) {
      if (changedHere) merged[key] = mine;
      continue;
    }
    if (changedHere) merged[key] = mine;
  }
  return merged;
}

// The store now holds `merged`, made from the view `viewAtMerge`. What the game sees follows:
// grown progress shows, a key this run left alone takes the stored value, and a running total
// stays this run's own count (what it adds next is measured from it).
void Prefs::Synced(const PrefValues& merged, const PrefValues& viewAtMerge) {
  for (const auto& [key, value] : merged) {
    const auto at = viewAtMerge.find(key);
    auto mine = values_.find(key);
    const bool untouchedSince = (at == viewAtMerge.end()) == (mine == values_.end()) &&
                                (mine == values_.end() || mine->second == at->second);
    switch (MergeRuleOf(key)) {
      case PrefMerge::Replace:
        if (untouchedSince) values_[key] = value;
        synced_[key] = value;
        break;
      case PrefMerge::Larger:
        if (at == viewAtMerge.end() || at->second < value) grownElsewhere_.insert(key);
        if (mine == values_.end() || mine->second < value) values_[key] = value;
        synced_[key] = value;
        break;
      case PrefMerge::Added:
        if (at != viewAtMerge.end()) {
          synced_[key] = at->second;
        } else if (mine == values_.end()) {
          values_[key] = value;  // another run's total this run never touched: read as it is
          synced_[key] = value;
        }
        break;
    }
  }
  stored_ = merged;
}

bool Prefs::Save() {
  if (forPage_) {
    // The page merges and stores it (MergeForStore) in a transaction of its own.
#ifdef __EMSCRIPTEN__
    if (!memoryOnly_) EM_ASM({ if (Module.kestrumSaved) Module.kestrumSaved(); });
#endif
    return true;
  }
  Paths::CreateDirectory(folder_);
  FolderLock lock(file_ + ".lock");
  if (!lock.held()) {
    Log::Error("cannot lock preferences " + file_ + ".lock: " + lock.why());
    return false;
  }
  // The file as another run may have left it.
  PrefValues current = stored_;
  std::vector<uint8_t> bytes;
  std::string why;
  switch (ReadWhole(file_, bytes, why)) {
    case ReadResult::Missing:
      current.clear();
      break;
    case ReadResult::Failed:
      Log::Error("cannot read preferences " + file_ + " before saving (" + why + ")");
      return false;
    case ReadResult::Read: {
      PrefValues read;
      std::string problem, aside, error;
      if (ParseValues(bytes, read, problem)) {
        current = std::move(read);
      } else if (MoveAside(aside, error)) {
        Log::Warning("preferences file " + file_ + " is broken (" + problem + "); it is kept as " + aside +
                     " and this run's values are saved");
      } else {
        Log::Error("preferences file " + file_ + " is broken (" + problem + ") and could not be moved aside (" +
                   error + ")");
        return false;
      }
      break;
    }
  }
  const PrefValues merged = Merge(current);
  if (!Write(ToText(merged))) return false;
  Synced(merged, values_);
  return true;
}

std::string Prefs::MergeForStore(const std::optional<std::string>& current) {
  Load();
  PrefValues now = stored_;
  if (current) {
    PrefValues read;
    std::string problem;
    const std::vector<uint8_t> bytes(current->begin(), current->end());
    if (ParseValues(bytes, read, problem)) {
      now = std::move(read);
    } else {
      Log::Warning("stored preferences are broken (" + problem + "); this run's values are saved over them");
    }
  } else {
    now.clear();
  }
  pending_.emplace(Merge(now), values_);
  return ToText(pending_->first);
}

void Prefs::SettleStoreSave(bool stored) {
  if (!pending_) return;
  if (stored) {
    Synced(pending_->first, pending_->second);
  } else {
    ++failedSaves_;
    Log::Error("saving preferences in the browser's store failed; the next save tries again");
  }
  pending_.reset();
}

bool Prefs::Write(const std::string& text) {
  const std::string temp = file_ + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    Log::Error("cannot write preferences to " + temp + ": " + std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
                       fsync(fileno(f)) == 0;
  const int writeErrno = errno;
  if (std::fclose(f) != 0 || !written) {
    Log::Error("cannot write preferences to " + temp + ": " + std::strerror(written ? errno : writeErrno));
    std::remove(temp.c_str());
    return false;
  }
  if (beforeRename) beforeRename();
  std::error_code ec;
  fs::rename(temp, file_, ec);
  if (ec) {
    Log::Error("cannot replace " + file_ + ": " + ec.message());
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  return Runtime::Current().Service<Prefs>().GetInt(key, defaultValue);
}
void PlayerPrefs::SetInt(std::string_view key, int value) { Runtime::Current().Service<Prefs>().SetInt(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return Runtime::Current().Service<Prefs>().HasKey(key); }

}  // namespace engine

#ifdef __EMSCRIPTEN__
// The page's side of a save (app/web/shell.js): inside one IndexedDB transaction it hands over
// the stored text (null when there is none), writes back what this returns ("" when there is
// nothing to write), and tells how the transaction ended.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kestrum_prefs_merge(const char* current) {
  if (!engine::g_pagePrefs) return "";
  engine::g_mergeText = engine::g_pagePrefs->MergeForStore(current ? std::optional<std::string>(current) : std::nullopt);
  return engine::g_mergeText.c_str();
}
extern "C" EMSCRIPTEN_KEEPALIVE void kestrum_prefs_settle(int stored) {
  if (engine::g_pagePrefs) engine::g_pagePrefs->SettleStoreSave(stored != 0);
}
#endif
