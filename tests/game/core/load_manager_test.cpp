// The template cache: untyped loads cached (absent ones too), typed loads fresh every call.
#include "game/core/load_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/resources.h"
#include "engine/serial/registry.h"
#include "game/core/load_path_manager.h"
#include "tests/support/test_support.h"

using namespace game;
namespace fs = std::filesystem;

namespace {

class Marker : public engine::Component {};
// Absent is neither registered nor named in a template, so asking a template for it is the case of
// a missing component.
class Absent : public engine::Component {};

// An output stream does not create folders, so the parent path is made first; without it the
// stream would fail to open and the text would be lost without an error.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The order of the fields matters: root is initialised before rt, because Config(root) writes the
// template files into that folder before the runtime is built on it.
struct Package {
  fs::path root = testing_support::TempDir();
  engine::Runtime rt{Config(root)};

  static engine::RuntimeConfig Config(const fs::path& root) {
    // The Food_0 template names its component by the string "Marker", so the name is registered
    // before a test can load the template.
    engine::ComponentRegistry::Global().Register<Marker>("Marker");
    Write(root / "resources/ConfigAsset/LevelValue.json", R"({"rows": [{"Level": 1}]})");
    Write(root / "resources/Prefab/Food_0.prefab.json",
          R"({"name": "Food_0", "components": [{"type": "Marker"}], "children": [{"name": "Piece_0"}]})");
    engine::RuntimeConfig config;
    config.packagePath = root.string();
    return config;
  }
  size_t Reads() { return rt.Service<engine::Resources>().storageReads(); }
};

TEST(LoadManager, UntypedLoadReadsStorageOncePerPath) {
  Package p;
  LoadManager& loads = LoadManager::Instance();
  auto first = loads.ResPrefebPool(LoadPathManager::Entity_Level);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<engine::ConfigAsset>(first), nullptr);
  // Counted after the first load, so that the comparison below covers the second call alone.
  const size_t reads = p.Reads();
  EXPECT_EQ(loads.ResPrefebPool(LoadPathManager::Entity_Level), first);
  EXPECT_EQ(p.Reads(), reads);
}

TEST(LoadManager, MissingPathIsCachedAsAbsentAndNotTriedAgain) {
  Package p;
  LoadManager& loads = LoadManager::Instance();
  EXPECT_EQ(loads.ResPrefebPool(LoadPathManager::Entity_FruitValue), nullptr);
  // A null result could also come from a load that stores nothing; an entry under the path shows
  // that the miss itself was kept.
  ASSERT_EQ(loads.objpool.count(std::string(LoadPathManager::Entity_FruitValue)), 1u);
  // The table turns up afterwards: the cache still answers absent, without a new attempt.
  Write(p.root / "resources/ConfigAsset/FruitValue.json", "{}");
  const size_t reads = p.Reads();
  EXPECT_EQ(loads.ResPrefebPool(LoadPathManager::Entity_FruitValue), nullptr);
  EXPECT_EQ(p.Reads(), reads);
}

TEST(LoadManager, TypedLoadMakesANewInstanceOnEveryCall) {
  Package p;
  LoadManager& loads = LoadManager::Instance();
  const std::string path = std::string(LoadPathManager::FoodObj) + "0";
  engine::SceneObject* one = loads.ResPrefebPool<engine::SceneObject>(path);
  engine::SceneObject* two = loads.ResPrefebPool<engine::SceneObject>(path);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(one, two);
  EXPECT_EQ(one->name, "Food_0");
  EXPECT_EQ(one->transform().parent(), nullptr);
  EXPECT_EQ(one->transform().childCount(), 1u);

  Marker* marker = loads.ResPrefebPool<Marker>(path);
  ASSERT_NE(marker, nullptr);
  // The component sits on a copy of its own, the third made from this template here.
  EXPECT_NE(&marker->gameObject(), one);
  EXPECT_TRUE(loads.objpool.empty());  // typed loads keep nothing
}

TEST(LoadManager, TypedLoadFailsAtTheCallWithoutTemplateOrComponent) {
  Package p;
  LoadManager& loads = LoadManager::Instance();
  EXPECT_THROW(loads.ResPrefebPool<engine::SceneObject>("Prefab/FinishEnemy"), engine::LoadError);
  // Counted after the first failing load, so that the last check concerns only the copy made for
  // Absent.
  const size_t before = p.rt.ObjectCount();
  try {
    loads.ResPrefebPool<Absent>("Prefab/Food_0");
    // Reached only when the load returns normally; without it the test would pass with the message
    // unchecked.
    ADD_FAILURE() << "no error";
  } catch (const engine::LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("'Prefab/Food_0'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(p.rt.ObjectCount(), before);  // the copy without the component is gone again
}

}  // namespace
