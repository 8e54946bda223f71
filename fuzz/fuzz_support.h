#pragma once
// What the fuzz targets share: a package held in memory (so a reader that loads by path reads the
// fuzzer's bytes), a source that has no assets, a quiet log, and a scratch folder per process.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <unistd.h>

#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/serial/asset.h"

namespace fuzz {

class MemoryPackage final : public engine::Package {
 public:
  std::map<std::string, std::vector<uint8_t>> files;

  std::optional<std::vector<uint8_t>> Read(std::string_view entry, std::string* error) override {
    const auto it = files.find(std::string(entry));
    if (it == files.end()) {
      if (error) *error = "no entry '" + std::string(entry) + "'";
      return std::nullopt;
    }
    return it->second;
  }
  bool Exists(std::string_view entry) override { return files.count(std::string(entry)) != 0; }
  std::vector<std::string> List(std::string_view prefix) override {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : files)
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    return out;
  }
};

class NoAssets final : public engine::AssetSource {
 public:
  std::shared_ptr<engine::Asset> LoadAsset(std::string_view, std::type_index) override { return nullptr; }
};

inline std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) { return {data, data + size}; }

// Readers log what they refuse; printing every line would slow the run down to nothing.
inline void Quiet() {
  static const bool done = [] {
    engine::Log::SetConsoleEnabled(false);
    return true;
  }();
  (void)done;
}

// A folder of this process's own for readers that take a path (under $TMPDIR, which fuzz/run.sh
// points into the build folder and empties after each run).
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    const auto base = std::filesystem::temp_directory_path() / ("kestrum-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    return base;
  }();
  return dir;
}

inline void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
