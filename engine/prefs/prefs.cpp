#include "engine/prefs/prefs.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

Prefs::Prefs(Runtime& /*rt*/) : Prefs(Paths::persistentDataPath()) {}

Prefs::Prefs(std::string folder) : folder_(std::move(folder)), file_((fs::path(folder_) / "prefs.json").string()) {}

bool Prefs::Parse(const std::vector<uint8_t>& bytes, std::string& problem) {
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
    values_[key] = static_cast<int>(value.get<int64_t>());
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
  if (Parse(bytes, problem)) {
    stored_ = values_;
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
  return it == values_.end() ? defaultValue : it->second;
}

bool Prefs::HasKey(std::string_view key) {
  Load();
  return values_.find(key) != values_.end();
}

std::optional<int> Prefs::StoredInt(std::string_view key, int defaultValue) {
  Load();
  if (!blocked_.empty()) return std::nullopt;
  auto it = stored_.find(key);
  return it == stored_.end() ? defaultValue : it->second;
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
  if (!Write()) {
    ++failedSaves_;
    return false;
  }
  stored_ = values_;
  return true;
}

bool Prefs::Write() {
  Paths::CreateDirectory(folder_);
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [k, v] : values_) json[k] = v;
  const std::string text = json.dump(2) + "\n";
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
#ifdef __EMSCRIPTEN__
  // The browser's files are in memory until the page syncs them to IndexedDB: each whole save
  // goes there as soon as it is made.
  EM_ASM({ if (Module.kestrumSaved) Module.kestrumSaved(); });
#endif
  return true;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  return Runtime::Current().Service<Prefs>().GetInt(key, defaultValue);
}
void PlayerPrefs::SetInt(std::string_view key, int value) { Runtime::Current().Service<Prefs>().SetInt(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return Runtime::Current().Service<Prefs>().HasKey(key); }

}  // namespace engine
