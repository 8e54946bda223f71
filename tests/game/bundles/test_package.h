#pragma once
// Packages made for the bundle tests: bundle files under "assets/AssetBundles/" of a folder,
// scrambled with a key, and a "dep.all" naming them, written by the tool's own writer.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/bundles/bundle_writer.h"
#include "engine/io/package.h"
#include "engine/scene/runtime.h"
#include "game/bundles/asset_bundle_data.h"
#include "game/bundles/bundle_key.h"
#include "game/bundles/bundle_naming.h"
#include "game/bundles/run_time_encrypt.h"
#include "tests/support/test_support.h"
#include "tools/pack/dep_writer.h"

namespace bundle_test {

struct TestBundle {
  TestBundle(std::string path, std::vector<std::string> depPaths = {})  // NOLINT: {"path", {deps}}
      : loadPath(std::move(path)), deps(std::move(depPaths)) {}
  TestBundle(const char* path) : loadPath(path) {}  // NOLINT
  TestBundle& Missing() {
    writeFile = false;
    return *this;
  }

  std::string loadPath;
  std::vector<std::string> deps;  // load paths of the bundles it depends on
  // Assets in order (the first is the main one): name, kind, bytes.
  std::vector<std::array<std::string, 3>> assets = {{"main", "bytes", "payload"}};
  int32_t exportType = 3;
  bool writeFile = true;  // false: listed in dep.all, missing from the package
};

class TestPackage {
 public:
  TestPackage() : root_(testing_support::TempDir()) {}

  TestPackage& Add(TestBundle bundle) {
    bundles_.push_back(std::move(bundle));
    return *this;
  }
  // A record written as given (hostile names, cycles).
  TestPackage& AddRecord(game::AssetBundleData record) {
    extra_.push_back(std::move(record));
    return *this;
  }

  static game::AssetBundleData RecordOf(const TestBundle& b) {
    game::AssetBundleData abd;
    abd.debugName = "test/" + b.loadPath;
    abd.fullName = game::BundleFileName(b.loadPath);
    abd.shortName = game::ToLowerPath(b.loadPath);
    abd.hash = "0";
    abd.compositeType = static_cast<game::AssetBundleExportType>(b.exportType);
    for (const std::string& d : b.deps) abd.dependencies.push_back(game::BundleFileName(d));
    return abd;
  }

  // Writes the bundle files and dep.all (unless withDep is false) into the package folder.
  void Write(bool binary = false, uint8_t key = game::kDefaultBundleKey, bool withDep = true) const {
    std::filesystem::create_directories(BundleDir());
    std::vector<game::AssetBundleData> records;
    for (const TestBundle& b : bundles_) {
      records.push_back(RecordOf(b));
      if (!b.writeFile) continue;
      engine::BundleWriter writer(b.loadPath);
      for (const auto& [name, kind, bytes] : b.assets) {
        if (kind == "ref") {
          const size_t hash = bytes.find('#');
          writer.AddReference(name, bytes.substr(0, hash), bytes.substr(hash + 1));
        } else {
          writer.Add(name, kind, std::string_view(bytes));
        }
      }
      std::vector<uint8_t> data = writer.Build();
      game::RunTimeEncrypt::Apply(data, key);
      WriteFile(BundleDir() / records.back().fullName, data);
    }
    records.insert(records.end(), extra_.begin(), extra_.end());
    if (withDep)
      WriteFile(BundleDir() / "dep.all",
                binary ? pack::WriteDepBinary(records) : pack::WriteDepText(records));
  }

  static void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }

  engine::RuntimeConfig Config() const {
    engine::RuntimeConfig config;
    config.packagePath = root_.string();
    config.dataDir = (root_ / "data").string();
    return config;
  }
  std::filesystem::path BundleDir() const { return root_ / "assets" / "AssetBundles"; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::vector<TestBundle> bundles_;
  std::vector<game::AssetBundleData> extra_;
};

}  // namespace bundle_test
