#pragma once
// A package, a runtime and a manager that notes its package reads: the frame of the manager and
// loader tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/bundles/mobile_asset_bundle_loader.h"
#include "tests/game/bundles/test_package.h"

namespace bundle_test {

using game::AssetBundleInfo;
using game::AssetBundleManager;
using Record = std::shared_ptr<AssetBundleInfo>;

// A loader that notes each package read, in order.
class CountingLoader : public game::MobileAssetBundleLoader {
 public:
  explicit CountingLoader(std::vector<std::string>* reads) : reads_(reads) {}
  void LoadBundle() override {
    reads_->push_back(bundleName);
    MobileAssetBundleLoader::LoadBundle();
  }

 private:
  std::vector<std::string>* reads_;
};

class CountingManager : public AssetBundleManager {
 public:
  using AssetBundleManager::CreateLoader;
  std::shared_ptr<game::AssetBundleLoader> CreateLoader() override {
    return std::make_shared<CountingLoader>(&reads);
  }
  std::vector<std::string> reads;  // bundle names in the order they were read
};

inline std::string FileOf(const std::string& path) {
  return game::BundleFileName(path);
}

class ManagerTest : public testing::Test {
 protected:
  void SetUp() override { ::unsetenv(game::kBundleKeySetting); }

  // Writes the package, makes the runtime and a manager, and runs frames until Init completes.
  CountingManager& Start(bool binary = false, bool withDep = true) {
    pkg.Write(binary, game::kDefaultBundleKey, withDep);
    rt = std::make_unique<engine::Runtime>(pkg.Config());
    manager = engine::SceneObject::Create(AssetBundleManager::NAME)->AddComponent<CountingManager>();
    manager->Init([this] { ++inits; });
    for (int i = 0; i < 10 && inits == 0; ++i) rt->RunFrame();
    EXPECT_EQ(inits, 1);
    return *manager;
  }

  // A handler that stores what it gets and counts its calls.
  struct Catch {
    int calls = 0;
    Record record;
    uint64_t frame = 0;
  };
  game::LoadAssetCompleteHandler Into(Catch& c) {
    return [&c](const Record& r) {
      ++c.calls;
      c.record = r;
      c.frame = engine::Time::frameCount();
    };
  }
  void Frames(int n) { testing_support::RunFrames(*rt, n); }

  TestPackage pkg;
  std::unique_ptr<engine::Runtime> rt;
  CountingManager* manager = nullptr;
  int inits = 0;
};

}  // namespace bundle_test
