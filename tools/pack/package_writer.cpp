#include "tools/pack/package_writer.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <vector>

namespace pack {
namespace fs = std::filesystem;
namespace {

// A folder the tool wrote holds the bundles' dependency file where the game looks for it; a
// source folder never does (its bundles are under "bundles/").
constexpr const char* kPackageMarker = "assets/AssetBundles/dep.all";

bool IsZipArchive(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char magic[4] = {};
  in.read(magic, sizeof magic);
  return in.gcount() == 4 && magic[0] == 'P' && magic[1] == 'K' &&
         ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// A name beside `base` that nothing uses yet.
fs::path FreeName(const fs::path& base, const char* what) {
  for (int n = 0;; ++n) {
    fs::path p = base.string() + what + std::to_string(getpid()) + (n ? "-" + std::to_string(n) : "");
    if (!Exists(p)) return p;
  }
}

// A zip over a zip is one atomic rename. Anything else (a folder on either side) moves the old
// package aside first, puts the new one in its place, and only then removes the old one; if the
// second rename fails, the old package goes back where it was.
bool MoveIntoPlace(const fs::path& temp, const fs::path& out, std::string* error) {
  std::error_code ec;
  const auto existing = fs::symlink_status(out, ec);
  const bool atomic = !fs::exists(existing) || (fs::is_regular_file(existing) && fs::is_regular_file(temp, ec));
  if (atomic) {
    fs::rename(temp, out, ec);
  } else {
    const fs::path old = FreeName(out, ".old-");
    fs::rename(out, old, ec);
    if (!ec) {
      fs::rename(temp, out, ec);
      std::error_code ignored;
      if (ec) {
        fs::rename(old, out, ignored);
      } else {
        fs::remove_all(old, ignored);  // a link itself goes, never what it points to
      }
    }
  }
  if (ec) {
    if (error) *error = "cannot move the package to " + out.string() + ": " + ec.message();
    return false;
  }
  return true;
}

class FolderWriter final : public PackageWriter {
 public:
  FolderWriter(fs::path out, fs::path temp) : out_(std::move(out)), temp_(std::move(temp)) {}
  ~FolderWriter() override {
    std::error_code ec;
    if (!committed_) fs::remove_all(temp_, ec);
  }
  bool Add(std::string_view entry, std::span<const uint8_t> bytes, std::string* error) override {
    const fs::path file = temp_ / std::string(entry);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream o(file, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!o) {
      if (error) *error = "cannot write " + file.string();
      return false;
    }
    ++count_;
    return true;
  }
  bool Commit(std::string* error) override {
    if (!MoveIntoPlace(temp_, out_, error)) return false;
    committed_ = true;
    return true;
  }

 private:
  fs::path out_, temp_;
  bool committed_ = false;
};

// Bytes that deflate saves little on are mostly compressed or scrambled already (a baked font's
// atlases, a bundle, a noisy sound): stored plain, the game reads them as a copy. Inflating a
// stream is dear where little was squeezed out of it (the level bundle alone cost start-up about
// 4 ms to save 8% of it), so only a saving of a quarter or more is kept deflated.
bool WorthDeflating(std::span<const uint8_t> bytes) {
  if (bytes.size() < 1024) return true;
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> scratch(length);
  if (compress2(scratch.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), 1) != Z_OK)
    return true;
  return length <= bytes.size() - bytes.size() / 4;
}

class ZipWriter final : public PackageWriter {
 public:
  ZipWriter(fs::path out, fs::path temp, zip_t* zip, bool store)
      : out_(std::move(out)), temp_(std::move(temp)), zip_(zip), store_(store) {}
  ~ZipWriter() override {
    if (zip_) zip_discard(zip_);
    std::error_code ec;
    if (!committed_) fs::remove(temp_, ec);
  }
  bool Add(std::string_view entry, std::span<const uint8_t> bytes, std::string* error) override {
    // libzip reads the buffers at close time: keep them alive until then.
    buffers_.emplace_back(bytes.begin(), bytes.end());
    const auto& buf = buffers_.back();
    zip_source_t* src = zip_source_buffer(zip_, buf.data(), buf.size(), 0);
    const zip_int64_t index =
        src ? zip_file_add(zip_, std::string(entry).c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (src) zip_source_free(src);
      if (error) *error = "cannot add " + std::string(entry) + ": " + zip_strerror(zip_);
      return false;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if ((store_ || !WorthDeflating(buf)) && zip_set_file_compression(zip_, at, ZIP_CM_STORE, 0) != 0) {
      if (error) *error = "cannot store " + std::string(entry) + ": " + zip_strerror(zip_);
      return false;
    }
    ++count_;
    return true;
  }
  bool Commit(std::string* error) override {
    if (zip_close(zip_) != 0) {
      if (error) *error = std::string("cannot write the archive: ") + zip_strerror(zip_);
      return false;
    }
    zip_ = nullptr;
    if (!MoveIntoPlace(temp_, out_, error)) return false;
    committed_ = true;
    return true;
  }

 private:
  fs::path out_, temp_;
  zip_t* zip_;
  bool store_;
  std::vector<std::vector<uint8_t>> buffers_;
  bool committed_ = false;
};

}  // namespace

std::string CheckReplaceable(const std::string& out) {
  const fs::path target(out);
  std::error_code ec;
  const auto st = fs::status(target, ec);  // through a link: what it points to must be a package
  if (!Exists(target)) return {};
  if (fs::is_regular_file(st) && IsZipArchive(target)) return {};
  if (fs::is_directory(st) && fs::is_regular_file(target / kPackageMarker, ec)) return {};
  return "'" + out + "' already exists and is not a package this tool wrote (" +
         (fs::is_directory(st) ? "a folder without " + std::string(kPackageMarker) : std::string("not a zip archive")) +
         "); refusing to replace it: choose another --out or remove it yourself";
}

// Absolute, links resolved as far as the path exists, no "." or ".." and no trailing separator.
fs::path Resolved(const std::string& p, std::error_code& ec) {
  fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec).lexically_normal();
  if (r.has_relative_path() && r.filename().empty()) r = r.parent_path();
  return r;
}

std::string CheckApartFromSources(const std::string& out, const std::string& assets) {
  std::error_code ec;
  const fs::path o = Resolved(out, ec);
  const fs::path a = Resolved(assets, ec);
  if (ec) return "cannot resolve --out '" + out + "' against --assets '" + assets + "': " + ec.message();
  auto within = [](const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto part = outer.begin(); part != outer.end(); ++part, ++i)
      if (i == inner.end() || *i != *part) return false;
    return true;
  };
  const char* how = o == a ? "is" : within(a, o) ? "holds" : within(o, a) ? "lies inside" : nullptr;
  if (!how) return {};
  return "--out '" + out + "' " + how + " the asset folder '" + assets + "' (" + o.string() +
         "); the package must be written outside its sources";
}

std::unique_ptr<PackageWriter> PackageWriter::Create(const std::string& out, bool folder, std::string* error,
                                                     bool store) {
  const fs::path target(out);
  if (std::string why = CheckReplaceable(out); !why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // A name of its own: an older "<out>.partial" may be someone's file, and is never removed.
  // mkdtemp and mkstemp make private names; the package gets the modes a plain create would.
  std::string pattern = target.string() + ".partial-XXXXXX";
  const mode_t mask = umask(0);
  umask(mask);
  if (folder) {
    if (!mkdtemp(pattern.data())) {
      if (error) *error = "cannot create a folder beside " + target.string() + ": " + std::strerror(errno);
      return nullptr;
    }
    chmod(pattern.c_str(), 0777 & ~mask);
    return std::make_unique<FolderWriter>(target, pattern);
  }
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    if (error) *error = "cannot create a file beside " + target.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  fchmod(fd, 0666 & ~mask);
  close(fd);
  int code = 0;
  zip_t* zip = zip_open(pattern.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    std::remove(pattern.c_str());
    if (error) *error = "cannot create " + pattern;
    return nullptr;
  }
  return std::make_unique<ZipWriter>(target, pattern, zip, store);
}

}  // namespace pack
