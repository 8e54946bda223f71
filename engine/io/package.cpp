#include "engine/io/package.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/log/alloc_role.h"

namespace engine {
namespace fs = std::filesystem;

bool IsSafeEntry(std::string_view entry) {
  if (entry.empty() || entry.front() == '/' || entry.find('\\') != std::string_view::npos) return false;
  // A NUL would end the name early once it is passed on as a C string, so the name looked up would
  // differ from the one checked here.
  if (entry.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= entry.size()) {
    const size_t slash = entry.find('/', start);
    const std::string_view part = entry.substr(start, slash == std::string_view::npos ? entry.npos : slash - start);
    // Parts are tested whole, so "a/../b" is refused while "a/..b" passes. An empty part is
    // refused when a slash follows it, as in "a//b".
    if (part == ".." || (part.empty() && slash != std::string_view::npos)) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path) {
  std::error_code ec;
  // With an error_code the test answers false instead of throwing, and it also turns folders away
  // before a stream is opened on them.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

namespace {

class FolderPackage final : public Package {
 public:
  explicit FolderPackage(std::string root) { path_ = std::move(root); }

  std::optional<std::vector<uint8_t>> Read(std::string_view entry, std::string* error) override {
    if (!IsSafeEntry(entry)) {
      if (error) *error = "refused entry '" + std::string(entry) + "': it would leave the package";
      return std::nullopt;
    }
    auto bytes = ReadFileBytes((fs::path(path_) / std::string(entry)).string());
    if (!bytes && error) *error = "no entry '" + std::string(entry) + "' in " + path_;
    return bytes;
  }

  bool Exists(std::string_view entry) override {
    std::error_code ec;
    return IsSafeEntry(entry) && fs::is_regular_file(fs::path(path_) / std::string(entry), ec);
  }

  // Names come back relative to the package root, not to the prefix, so they can be passed on to
  // Read: listing "art" yields "art/a.png".
  std::vector<std::string> List(std::string_view prefix) override {
    std::vector<std::string> out;
    std::error_code ec;
    const fs::path root(path_);
    const fs::path start = prefix.empty() ? root : root / std::string(prefix);
    if (!fs::is_directory(start, ec)) return out;
    // An error while walking ends the loop without throwing and leaves the files found so far.
    for (auto it = fs::recursive_directory_iterator(start, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) out.push_back(fs::relative(it->path(), root, ec).generic_string());
    // Directory order is unspecified; sorting makes the list the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The most an entry may inflate to: min(compressed size x 1032, 256 MiB). Stored entries are
// their own size.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint64_t EntryLimit(const zip_stat_t& st) {
  // Without a recorded compressed size there is nothing to multiply, so only the cap applies.
  if (!(st.valid & ZIP_STAT_COMP_SIZE)) return kMaxEntryBytes;
  const uint64_t comp = st.comp_size;
  const bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
  const uint64_t ratio = stored ? 1 : kMaxDeflateRatio;
  // Dividing the cap keeps the product below from overflowing. For a deflated entry, 1,000
  // compressed bytes allow 1,032,000, and the cap takes over above 260,111 compressed bytes.
  if (comp > kMaxEntryBytes / ratio) return kMaxEntryBytes;
  return comp * ratio;
}

// One entry of an open archive, whole, or nullopt with a message. Not thread-safe per archive.
std::optional<std::vector<uint8_t>> ReadEntry(zip_t* archive, const std::string& path, std::string_view entry,
                                              std::string* error) {
  const std::string name(entry);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    if (error) *error = "no entry '" + name + "' in " + path;
    return std::nullopt;
  }
  // The directory's sizes are claims, not facts: the entry may inflate to at most what its
  // compressed bytes can give (deflate's best is 1032:1), capped, and the buffer grows only as
  // bytes actually arrive, so a forged size never turns into an allocation of its own.
  const uint64_t limit = EntryLimit(st);
  if (st.size > limit) {
    if (error)
      *error = "entry '" + name + "' in " + path + " claims " + std::to_string(st.size) +
               " bytes, more than its compressed size allows (at most " + std::to_string(limit) + ")";
    return std::nullopt;
  }
  zip_file_t* f = zip_fopen(archive, name.c_str(), 0);
  if (!f) {
    if (error) *error = "cannot open entry '" + name + "' in " + path + ": " + zip_strerror(archive);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[64 * 1024];
  bool failed = false;
  for (;;) {
    const zip_int64_t n = zip_fread(f, chunk, sizeof chunk);
    if (n < 0) failed = true;
    if (n <= 0) break;
    if (bytes.size() + static_cast<uint64_t>(n) > st.size) {
      failed = true;  // more than the directory said: damaged
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  zip_fclose(f);
  if (failed || bytes.size() != st.size) {
    if (error) *error = "entry '" + name + "' in " + path + " is damaged";
    return std::nullopt;
  }
  return bytes;
}

class ZipPackage final : public Package {
 public:
  ZipPackage(std::string file, zip_t* archive) : archive_(archive) { path_ = std::move(file); }
  ~ZipPackage() override {
    {
      std::lock_guard lock(prefetchMutex_);
      stopping_ = true;
    }
    for (std::thread& t : workers_) t.join();
    zip_discard(archive_);
  }

  std::optional<std::vector<uint8_t>> Read(std::string_view entry, std::string* error) override {
    if (!IsSafeEntry(entry)) {
      if (error) *error = "refused entry '" + std::string(entry) + "': it would leave the package";
      return std::nullopt;
    }
    if (std::optional<std::vector<uint8_t>> bytes = TakePrefetched(entry)) return bytes;
    std::lock_guard lock(mutex_);  // a zip_t serves one reader at a time
    return ReadEntry(archive_, path_, entry, error);
  }

  void Prefetch(std::vector<std::string> entries) override {
#ifndef __EMSCRIPTEN__
    const unsigned cores = std::thread::hardware_concurrency();
    const size_t workers = std::min<size_t>({kPrefetchWorkers, cores > 1 ? cores - 1 : 0, entries.size()});
    if (workers == 0) return;
    std::lock_guard lock(prefetchMutex_);
    if (!workers_.empty()) return;  // one hint per package
    for (std::string& e : entries) {
      if (!IsSafeEntry(e) || prefetched_.count(e)) continue;
      prefetched_[e];
      queue_.push_back(std::move(e));
    }
    for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { PrefetchWork(); });
#else
    (void)entries;
#endif
  }
  bool Exists(std::string_view entry) override {
    if (!IsSafeEntry(entry)) return false;
    std::lock_guard lock(mutex_);
    return zip_name_locate(archive_, std::string(entry).c_str(), 0) >= 0;
  }

  std::vector<std::string> List(std::string_view prefix) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    const zip_int64_t n = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
      if (!name) continue;
      std::string_view s(name);
      // Names ending in '/' stand for folders; skipping them keeps the list to files, as in the
      // folder package.
      if (s.empty() || s.back() == '/') continue;
      if (s.substr(0, prefix.size()) == prefix) out.emplace_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  // Two workers beside the game's thread: start-up reads meshes, sounds and bundles about as
  // fast as they inflate, and a phone has few cores to spare.
  static constexpr size_t kPrefetchWorkers = 2;

  struct Prefetched {
    enum class State { Queued, Reading, Done, Taken } state = State::Queued;
    std::optional<std::vector<uint8_t>> bytes;  // when Done: nullopt if the read failed
  };

  // Each worker reads through an archive of its own (a zip_t serves one reader at a time).
  void PrefetchWork() {
    engine::alloc_role::MarkAheadWork();  // the game's own reading, not a driver's, done ahead
    int code = 0;
    zip_t* archive = zip_open(path_.c_str(), ZIP_RDONLY, &code);
    std::unique_lock lock(prefetchMutex_);
    while (archive && !stopping_ && next_ < queue_.size()) {
      const std::string& name = queue_[next_++];
      Prefetched& p = prefetched_[name];
      if (p.state != Prefetched::State::Queued) continue;  // taken by a reader already
      p.state = Prefetched::State::Reading;
      lock.unlock();
      std::optional<std::vector<uint8_t>> bytes = ReadEntry(archive, path_, name, nullptr);
      lock.lock();
      if (p.state == Prefetched::State::Taken) continue;  // read by the game meanwhile
      p.bytes = std::move(bytes);
      p.state = Prefetched::State::Done;
    }
    lock.unlock();
    if (archive) zip_discard(archive);
  }

  // The prefetched bytes of `entry`, once; nullopt when the caller reads it itself (not asked
  // for, not yet started, already handed over, or failed: a failure is read again for its message).
  std::optional<std::vector<uint8_t>> TakePrefetched(std::string_view entry) {
    std::unique_lock lock(prefetchMutex_);
    if (prefetched_.empty()) return std::nullopt;
    const auto it = prefetched_.find(std::string(entry));
    if (it == prefetched_.end()) return std::nullopt;
    Prefetched& p = it->second;
    // One still being inflated is read again here rather than waited for: a worker the system
    // has put aside (a loaded machine) must never hold the game up longer than the read itself.
    const bool done = p.state == Prefetched::State::Done;
    p.state = Prefetched::State::Taken;
    if (!done) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = std::move(p.bytes);
    p.bytes.reset();
    return bytes;
  }

  std::mutex mutex_;
  zip_t* archive_;
  std::mutex prefetchMutex_;
  std::unordered_map<std::string, Prefetched> prefetched_;
  std::vector<std::string> queue_;
  size_t next_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<Package> Package::Open(const std::string& path, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::make_unique<FolderPackage>(path);
  // A missing path gets its own message here, apart from the one for a file that zip_open rejects.
  if (!fs::is_regular_file(path, ec)) {
    if (error) *error = "no package at '" + path + "'";
    return nullptr;
  }
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    if (error) *error = "'" + path + "' is not a folder or a zip archive";
    return nullptr;
  }
  return std::make_unique<ZipPackage>(path, archive);
}

}  // namespace engine
