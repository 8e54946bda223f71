#include "tools/pack/package_writer.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace pack {
namespace fs = std::filesystem;
namespace {

// The finished package replaces whatever stood at `out`.
bool MoveIntoPlace(const fs::path& temp, const fs::path& out, std::string* error) {
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::rename(temp, out, ec);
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

class ZipWriter final : public PackageWriter {
 public:
  ZipWriter(fs::path out, fs::path temp, zip_t* zip) : out_(std::move(out)), temp_(std::move(temp)), zip_(zip) {}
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
    if (!src || zip_file_add(zip_, std::string(entry).c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      if (error) *error = "cannot add " + std::string(entry) + ": " + zip_strerror(zip_);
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
  std::vector<std::vector<uint8_t>> buffers_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<PackageWriter> PackageWriter::Create(const std::string& out, bool folder, std::string* error) {
  const fs::path target(out);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const fs::path temp = target.string() + ".partial";
  fs::remove_all(temp, ec);
  if (folder) {
    fs::create_directories(temp, ec);
    if (ec) {
      if (error) *error = "cannot create " + temp.string();
      return nullptr;
    }
    return std::make_unique<FolderWriter>(target, temp);
  }
  int code = 0;
  zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    if (error) *error = "cannot create " + temp.string();
    return nullptr;
  }
  return std::make_unique<ZipWriter>(target, temp, zip);
}

}  // namespace pack
