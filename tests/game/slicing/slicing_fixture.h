#pragma once
// A runtime on the shipped content (the source asset folder is laid out as a package) with every
// component kind registered.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/register_all.h"
#include "engine/assets/resources.h"
#include "engine/scene/runtime.h"
#include "tests/support/test_support.h"

namespace slicing_test {

class SlicingTest : public ::testing::Test {
 protected:
  SlicingTest() {
    game::RegisterAll();
    engine::RuntimeConfig config;
    config.packagePath = std::string(KESTRUM_SOURCE_DIR) + "/assets";
    config.dataDir = (testing_support::TempDir() / "data").string();
    rt = std::make_unique<engine::Runtime>(config);
  }
  engine::Resources& resources() { return rt->Service<engine::Resources>(); }
  void Frames(int n) { testing_support::RunFrames(*rt, n); }

  std::unique_ptr<engine::Runtime> rt;
};

}  // namespace slicing_test
