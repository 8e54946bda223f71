// Resources from a package folder: typed and untyped loads, one path holding two kinds, scenes.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/material.h"
#include "engine/assets/resources.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Parent folders are made first because an ofstream creates none and would fail without a word.
// The stream is a temporary, so the file is flushed and closed when the statement ends, before
// anything reads it.
void Write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::TempDir();
    // This file and the material below both answer to the path "Slice"; only the .prefab or .mat
    // part of the file name tells them apart.
    Write(dir / "resources/Slice.prefab.json", R"({"name": "Projectile", "tag": "Slice"})");
    Write(dir / "resources/Slice.mat.json", R"({"shader": "unlit", "color": [1, 0.5, 0, 1]})");
    Write(dir / "resources/ConfigAsset/LevelValue.json", R"({"param": []})");
    // The first object overrides name and position but gives no tag, so a tag of "Slice" on it can
    // only come from the prefab.
    Write(dir / "scenes/main.scene.json",
          R"({"objects": [{"prefab": "Slice", "name": "FromPrefab", "transform": {"position": [0, 1, 0]}},
                          {"name": "Plain", "tag": "FoodObjPool"}]})");
    Write(dir / "scenes/broken.scene.json", R"({"objects": [{"prefab": "Missing"}]})");
    rt = std::make_unique<Runtime>(RuntimeConfig{dir.string(), (dir / "data").string(), 60.0});
  }
  std::filesystem::path dir;
  std::unique_ptr<Runtime> rt;
};

TEST_F(ResourcesTest, TypedLoadTellsMaterialFromTemplateAtOnePath) {
  auto& res = rt->Service<Resources>();
  auto material = res.Load<Material>("Slice");
  auto tmpl = res.Load<Template>("Slice");
  // ASSERT rather than EXPECT: a null pointer must end the test before the lines below dereference
  // it.
  ASSERT_TRUE(material);
  ASSERT_TRUE(tmpl);
  EXPECT_EQ(material->shader, "unlit");
  EXPECT_EQ(tmpl->root["name"], "Projectile");
  // Untyped: the template comes first.
  EXPECT_TRUE(std::dynamic_pointer_cast<Template>(res.Load("Slice")));
  EXPECT_TRUE(std::dynamic_pointer_cast<ConfigAsset>(res.Load("ConfigAsset/LevelValue")));
  EXPECT_EQ(res.Load("Nothing/Here"), nullptr);
  // The path exists, but as another kind: a typed load answers null here, just as for a path with
  // no file.
  EXPECT_EQ(res.Load<Material>("ConfigAsset/LevelValue"), nullptr);
}

TEST_F(ResourcesTest, SceneBuildsPrefabsWithOverrides) {
  auto& res = rt->Service<Resources>();
  res.LoadScene("main");
  SceneObject* fromPrefab = rt->FindObject("FromPrefab");
  ASSERT_NE(fromPrefab, nullptr);
  EXPECT_EQ(fromPrefab->tag, "Slice");
  EXPECT_NEAR(fromPrefab->transform().localPosition.y, 1.0f, 1e-6f);
  EXPECT_NE(rt->FindWithTag("FoodObjPool"), nullptr);
  // Scenes fail louder than loads: a missing prefab and a missing scene file both throw instead of
  // answering null.
  EXPECT_THROW(res.LoadScene("broken"), LoadError);
  EXPECT_THROW(res.LoadScene("absent"), LoadError);
}

// A scene's check parses each template it names once, and the load of that scene right after
// checks and builds from those same templates: nothing read again. A load of another scene, or
// after a check that failed, reads as before.
TEST_F(ResourcesTest, LoadingTheSceneJustCheckedReadsNoTemplateAgain) {
  Write(dir / "scenes/twice.scene.json",
        R"({"objects": [{"prefab": "Slice", "name": "A"}, {"prefab": "Slice", "name": "B"}]})");
  auto& res = rt->Service<Resources>();
  // The counter keeps running, so each expectation is relative to this value. It counts template
  // reads here: checking a scene that names one template adds exactly one, with nothing for the
  // scene file.
  const size_t start = res.storageReads();
  res.CheckScene("twice");
  EXPECT_EQ(res.storageReads(), start + 1) << "one template, named twice, read once";
  const auto checked = res.CheckedTemplate("Slice");
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->root["name"], "Projectile");
  EXPECT_EQ(res.storageReads(), start + 1) << "the further checks read the template the check parsed";
  res.LoadScene("twice");
  EXPECT_EQ(res.storageReads(), start + 1);
  EXPECT_NE(rt->FindObject("A"), nullptr);
  EXPECT_NE(rt->FindObject("B"), nullptr);
  res.LoadScene("twice");
  EXPECT_EQ(res.storageReads(), start + 2) << "not just checked: read again";
  EXPECT_TRUE(res.CheckedTemplate("Slice"));
  EXPECT_EQ(res.storageReads(), start + 3) << "once its scene is loaded, a template is read as any load reads it";
  // Slice was read just above, yet this check reads it again: only a check keeps templates for the
  // next load.
  res.CheckScene("main");
  EXPECT_EQ(res.storageReads(), start + 4);
  // The failed check adds no read itself but drops what the check of "main" kept, so the load
  // below goes from start + 4 to start + 5.
  EXPECT_THROW(res.CheckScene("broken"), LoadError);
  res.LoadScene("main");
  EXPECT_EQ(res.storageReads(), start + 5) << "the check that failed came between: read again";
}

}  // namespace
