#pragma once
// The application package: a folder or a zip archive (like a phone's application package).
// Entries are paths relative to the package root; an entry that would leave it is refused.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The most any entry of a package may hold once read (a zip entry inflates to at most
// min(compressed size x 1032, this)). The pack tool refuses to write an entry above it.
inline constexpr uint64_t kMaxEntryBytes = uint64_t(256) << 20;

// True for a relative path with no "..", no leading '/', no backslash and no empty name.
bool IsSafeEntry(std::string_view entry);

class Package {
 public:
  virtual ~Package() = default;
  // Opens a folder or a zip archive; null with a message when it is neither.
  static std::unique_ptr<Package> Open(const std::string& path, std::string* error);

  // The entry's bytes; nullopt when missing (or refused, with a message in *error).
  virtual std::optional<std::vector<uint8_t>> Read(std::string_view entry, std::string* error = nullptr) = 0;
  virtual bool Exists(std::string_view entry) = 0;
  // Every file entry under `prefix` (recursive), sorted.
  virtual std::vector<std::string> List(std::string_view prefix) = 0;
  // A hint that `entries` will be read soon, roughly in this order: an archive inflates them on
  // worker threads, each once, and the next Read of each hands those bytes over (a Read of one
  // not yet done reads it at once itself, as without the hint). What is read
  // and what is checked stays the same; only when the work is done changes. A folder, or a build
  // without threads, ignores it.
  virtual void Prefetch(std::vector<std::string> entries) { (void)entries; }
  const std::string& path() const { return path_; }

 protected:
  std::string path_;
};

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path);

}  // namespace engine
