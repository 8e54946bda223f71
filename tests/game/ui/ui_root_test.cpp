// The page root: four layer canvases built once under "Canvas", rebuilt after it is gone, and
// ordered by sorting order whatever order pages are shown in.
#include <gtest/gtest.h>

#include "engine/ui/image.h"
#include "tests/game/ui/page_fixture.h"

using namespace ui_test;
using game::TTUIRoot;

namespace {

// Nothing here shows a page: the root alone must create its layers, and asking for it again must
// hand back the same object.
TEST_F(PageTest, RootBuildsFourLayersOnceInOrder) {
  Start();
  TTUIRoot* root = TTUIRoot::Instance();
  ASSERT_TRUE(root);
  EXPECT_EQ(TTUIRoot::Instance(), root);
  engine::SceneObject* canvas = rt->FindObject("Canvas");
  EXPECT_EQ(&root->gameObject(), canvas);
  // Counted after both Instance() calls, so a second call that built another set of layers would
  // show up as eight children.
  ASSERT_EQ(canvas->transform().childCount(), 4u);
  struct Layer {
    const char* name;
    int order;
  };
  // Listed in child order, with the sorting orders rising alongside, so index 2 is the pop-up
  // layer here and in the LayerFor check at the end.
  const Layer layers[] = {
      {"NormalRoot", 1500}, {"FixedRoot", 1800}, {"PopupRoot", 2000}, {"CompoundRoot", 2100}};
  // Anchors of 0 and 1 with zero offsets only become a 360 by 640 pixel rectangle once layout has
  // run, so this must come before screenRect() is read.
  rt->Service<engine::UiSystem>().UpdateLayout();
  for (size_t i = 0; i < 4; ++i) {
    engine::SceneObject& o = canvas->transform().GetChild(i)->gameObject();
    EXPECT_EQ(o.name, layers[i].name);
    EXPECT_EQ(o.layer, engine::Layers::NameToLayer("UI"));
    const auto* c = o.GetComponent<engine::Canvas>();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->overrideSorting);
    EXPECT_EQ(c->sortingOrder, layers[i].order);
    EXPECT_TRUE(o.GetComponent<engine::GraphicRaycaster>());
    const auto* r = o.GetComponent<engine::RectTransform>();
    EXPECT_EQ(r->anchorMin, glm::vec2(0, 0));
    EXPECT_EQ(r->anchorMax, glm::vec2(1, 1));
    EXPECT_EQ(r->offsetMin(), glm::vec2(0, 0));
    EXPECT_EQ(r->offsetMax(), glm::vec2(0, 0));
    EXPECT_EQ(o.transform().localScale, glm::vec3(1));
    EXPECT_EQ(r->screenRect().max, glm::vec2(360, 640)) << "fills the screen";
  }
  EXPECT_EQ(root->LayerFor(UIType::PopUp), &canvas->transform().GetChild(2)->gameObject().transform());
  EXPECT_EQ(root->LayerFor(UIType::None), nullptr);
}

TEST_F(PageTest, RootIsRebuiltOnTheNextCanvasAfterItsCanvasIsGone) {
  Start();
  const engine::Handle<TTUIRoot> first(TTUIRoot::Instance());
  // Handles rather than raw pointers, because both are tested after their objects are destroyed: a
  // handle then reads as false, where a pointer would dangle.
  const engine::Handle<engine::SceneObject> oldLayer = first->normalRoot;
  rt->Destroy(rt->FindObject("Canvas"));
  Frames(1);
  EXPECT_EQ(TTUIRoot::Instance(), nullptr) << "no canvas, no root";
  engine::SceneObject* next = MakeCanvas("Canvas");
  TTUIRoot* second = TTUIRoot::Instance();
  ASSERT_TRUE(second);
  EXPECT_FALSE(first) << "the old root went with its canvas";
  EXPECT_FALSE(oldLayer);
  EXPECT_TRUE(second->normalRoot);
  EXPECT_EQ(&second->gameObject(), next);
  EXPECT_EQ(next->transform().childCount(), 4u);
}

TEST_F(PageTest, APopUpShownFirstStillDrawsAndTakesTouchesAboveANormalPage) {
  Start();
  // The pop-up goes first so that show order and sorting order disagree; drawing in show order
  // would put PageA on top and fail the checks below.
  TTUIPage::ShowPage<PopPage>();
  Frames(3);
  TTUIPage::ShowPage<PageA>();
  Frames(3);
  Page<PopPage>()->gameObject->GetComponent<engine::Image>()->color = {1, 0, 0, 1};
  Page<PageA>()->gameObject->GetComponent<engine::Image>()->color = {0, 0, 1, 1};
  engine::UiSystem& ui = rt->Service<engine::UiSystem>();
  ui.UpdateLayout();
  const engine::Graphic* hit = ui.Raycast({185, 330});  // both pages' images cover this point
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name, "PopPage");
  std::vector<engine::UiQuad> quads;
  ui.Populate(quads);
  // Quads arrive in drawing order, back to front, so blue must be at index 0 and red at index 1.
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].color, glm::vec4(0, 0, 1, 1)) << "the normal page first, below";
  EXPECT_EQ(quads[1].color, glm::vec4(1, 0, 0, 1));
}

}  // namespace
