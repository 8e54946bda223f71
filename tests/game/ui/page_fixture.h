#pragma once
// A package of page bundles, a runtime with a root canvas "Canvas" and a bundle manager that has
// read dep.all: the frame of the page-stack tests. Test pages note their activations and hides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/bundles/bundle_key.h"
#include "game/core/core_components.h"
#include "game/ui/tt_ui_page.h"
#include "game/ui/tt_ui_root.h"
#include "game/ui/ui_components.h"
#include "tests/game/bundles/test_package.h"
#include "tests/support/test_support.h"

namespace ui_test {

using game::TTUIPage;
using game::UICollider;
using game::UIMode;
using game::UIMove;
using game::UIType;

inline std::vector<std::string>* g_events = nullptr;  // what the test pages did, in order

template <class Self>
class TestPage : public game::TTUIPageOf<Self> {
 public:
  using TTUIPage::name;
  TestPage(UIType t, UIMode m, UIMove mv = UIMove::None) : game::TTUIPageOf<Self>(t, m, UICollider::Normal, mv) {
    this->uiPath = name;
  }
  int loaded = 0;
  int refreshed = 0;
  void OnLoaded(engine::SceneObject*) override { ++loaded; }
  void Refresh() override { ++refreshed; }
  void Active() override {
    TTUIPage::Active();
    if (g_events) g_events->push_back("show " + name);
  }
  void Hide() override {
    TTUIPage::Hide();
    if (g_events) g_events->push_back("hide " + name);
  }
};

#define KESTRUM_TEST_PAGE(Name, Type, Mode, ...)                                 \
  class Name final : public TestPage<Name> {                                     \
   public:                                                                       \
    Name() : TestPage<Name>(Type, Mode __VA_OPT__(, ) __VA_ARGS__) {}            \
  }

KESTRUM_TEST_PAGE(PageA, UIType::Normal, UIMode::NeedBack);
KESTRUM_TEST_PAGE(PageB, UIType::Normal, UIMode::HideOther);
KESTRUM_TEST_PAGE(PageC, UIType::CompoundRoot, UIMode::NeedBack);
KESTRUM_TEST_PAGE(PlainPage, UIType::Normal, UIMode::DoNothing);
KESTRUM_TEST_PAGE(NoBackPage, UIType::Normal, UIMode::NoNeedBack);
KESTRUM_TEST_PAGE(FixedPage, UIType::Fixed, UIMode::NeedBack);
KESTRUM_TEST_PAGE(PopPage, UIType::PopUp, UIMode::HideOther, UIMove::FromTop);
KESTRUM_TEST_PAGE(LoosePage, UIType::None, UIMode::NeedBack);
KESTRUM_TEST_PAGE(BarePage, UIType::Normal, UIMode::DoNothing);    // a template without a rectangle
KESTRUM_TEST_PAGE(MissingPage, UIType::Normal, UIMode::NeedBack);  // no bundle holds its template

inline std::string LoadPathOf(const std::string& page) {
  return std::string(TTUIPage::_UIPath) + page + ".prefab";
}

// A page template: a full-screen rectangle with an image, and one child.
inline nlohmann::json PageTemplate(const std::string& name) {
  nlohmann::json t = nlohmann::json::parse(R"({"layer": 5, "transform": {"scale": [0.9, 0.9, 1]},
    "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
                    "anchoredPosition": [10, -20], "sizeDelta": [300, 100]}, {"type": "Image"}],
    "children": [{"name": "Child", "layer": 5, "transform": {"position": [0, 5, 0]},
                  "components": [{"type": "RectTransform", "sizeDelta": [50, 50]}]}]})");
  t["name"] = name;
  return t;
}

class PageTest : public testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv(game::kBundleKeySetting);
    game::RegisterCoreComponents();
    game::RegisterUIComponents();
    g_events = &events;
    for (const char* page :
         {"PageA", "PageB", "PageC", "PlainPage", "NoBackPage", "FixedPage", "PopPage", "LoosePage"})
      AddTemplate(page, PageTemplate(page));
  }
  void TearDown() override {
    g_events = nullptr;
    rt.reset();
  }

  void AddTemplate(const std::string& page, const nlohmann::json& tree) {
    bundle_test::TestBundle b(LoadPathOf(page));
    b.assets = {{page, "template", tree.dump()}};
    pkg.Add(b);
  }

  // Writes the package, makes the runtime (with a root canvas unless told otherwise) and lets the
  // bundle manager read dep.all.
  void Start(bool withCanvas = true) {
    pkg.Write();
    rt = std::make_unique<engine::Runtime>(pkg.Config());
    rt->input().screenSize = {360, 640};  // canvas scale 0.5: anchoring must undo the root's scale
    if (withCanvas) MakeCanvas("Canvas");
    bool ready = false;
    game::AssetBundleManager::Instance()->Init([&ready] { ready = true; });
    for (int i = 0; i < 10 && !ready; ++i) rt->RunFrame();
    ASSERT_TRUE(ready);
  }
  engine::SceneObject* MakeCanvas(const char* name) {
    engine::SceneObject* o = rt->CreateObject(name);
    o->layer = 5;
    o->AddComponent<engine::RectTransform>();
    o->AddComponent<engine::Canvas>();
    o->AddComponent<engine::CanvasScaler>();
    o->AddComponent<engine::GraphicRaycaster>();
    return o;
  }
  void Frames(int n) { testing_support::RunFrames(*rt, n); }
  // Frames until `page` has its scene object (at most 10); the number of frames it took.
  int UntilLoaded(const TTUIPage& page) {
    for (int i = 1; i <= 10; ++i) {
      rt->RunFrame();
      if (page.gameObject) return i;
    }
    return -1;
  }
  template <class T>
  static T* Page() {
    return TTUIPage::FindPage<T>();
  }
  // Live objects named `name`, active or not.
  int CountNamed(const std::string& name) const {
    int n = 0;
    for (const engine::RectTransform* r : rt->FindObjectsOfType<engine::RectTransform>(true))
      if (r->gameObject().name == name) ++n;
    return n;
  }
  std::vector<std::string> Stack() const {
    std::vector<std::string> names;
    for (const auto& p : TTUIPage::currentPageNodes()) names.push_back(p->name);
    return names;
  }

  bundle_test::TestPackage pkg;
  std::unique_ptr<engine::Runtime> rt;
  std::vector<std::string> events;
};

}  // namespace ui_test
