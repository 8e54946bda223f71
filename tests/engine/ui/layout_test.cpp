// Rectangle layout: anchors, pivot, anchored position, size offsets, edges, the root canvas fitted
// to the screen, and the transform that mirrors the layout.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/serial/template.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace ui_test;

namespace {

// Builds small canvases in a fresh Runtime, lets UiSystem::UpdateLayout place the elements, and
// compares their screen rectangles with ones worked out by hand. Anchors, positions and sizes are
// in canvas units with y up, while screen rectangles are in pixels from the top-left with y down,
// so most expected values involve a flip. The canvas is designed for 720 x 1280, and at that size
// a unit is a pixel. screenRect shows the last layout, so UpdateLayout has to run after a change
// and before the check, whereas anchoredPosition follows a moved transform at once.
void ExpectRect(const UiRect& r, glm::vec2 min, glm::vec2 max, const std::string& what) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3f) << what;
  EXPECT_NEAR(r.min.y, min.y, 1e-3f) << what;
  EXPECT_NEAR(r.max.x, max.x, 1e-3f) << what;
  EXPECT_NEAR(r.max.y, max.y, 1e-3f) << what;
}

// Anchors and pivot are fractions from the lower-left corner, of the parent and of the element
// itself. The size is added to the span between the anchors, so it may be negative.
struct LayoutCase {
  const char* name;
  glm::vec2 screen;
  glm::vec2 anchorMin, anchorMax, pivot, position, size;
  glm::vec2 min, max;  // expected screen rectangle, pixels from the top-left
};

TEST(RectLayout, PlacesElementsOnTheScreenByAnchorsPivotPositionAndSize) {
  // The top bar traced: its anchors span 720, and -40 leaves 680 wide and 80 high. The pivot, top
  // middle, sits 20 below the top edge at x 360, giving 20 to 700 across and 20 to 100 down. At
  // 360 x 640 the scale is 0.5 and all four numbers halve. In landscape, 1280/720 and 720/1280
  // cancel to scale 1, so the canvas is 720 high and the corner element's top is 720 - 40 - 100 =
  // 580.
  const LayoutCase cases[] = {
      {"centred", {720, 1280}, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {310, 615}, {410, 665}},
      {"top bar, inset by a negative size delta",
       {720, 1280},
       {0, 1},
       {1, 1},
       {.5f, 1},
       {0, -20},
       {-40, 80},
       {20, 20},
       {700, 100}},
      {"stretched over the parent",
       {720, 1280},
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {0, 0},
       {0, 0},
       {720, 1280}},
      {"lower-left corner, pivot at its own corner",
       {720, 1280},
       {0, 0},
       {0, 0},
       {0, 0},
       {30, 40},
       {200, 100},
       {30, 1140},
       {230, 1240}},
      {"right edge, pivot on the right",
       {720, 1280},
       {1, .5f},
       {1, .5f},
       {1, .5f},
       {-10, 0},
       {50, 60},
       {660, 610},
       {710, 670}},
      {"half-size screen: everything at half scale",
       {360, 640},
       {0, 1},
       {1, 1},
       {.5f, 1},
       {0, -20},
       {-40, 80},
       {10, 10},
       {350, 50}},
      {"landscape screen: scale 1 between width and height",
       {1280, 720},
       {0, 0},
       {0, 0},
       {0, 0},
       {30, 40},
       {200, 100},
       {30, 580},
       {230, 680}},
  };
  for (const LayoutCase& c : cases) {
    Runtime rt;
    SetScreen(rt, c.screen);
    SceneObject* canvas = MakeCanvas(rt);
    RectTransform* r = MakeRect(rt, canvas, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size);
    rt.Service<UiSystem>().UpdateLayout();
    ExpectRect(r->screenRect(), c.min, c.max, c.name);
    // Layout moves the transform, and must not write a rounded or shifted value back into the
    // anchored position.
    EXPECT_EQ(r->anchoredPosition(), c.position) << c.name;
  }
}

TEST(RectLayout, ScaleAndNestingCompose) {
  Runtime rt;
  SceneObject* canvas = MakeCanvas(rt);
  RectTransform* big = MakeRect(rt, canvas, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50});
  // The centre stays at (360, 640) while 100 x 50 becomes 200 x 100, so the rectangle grows evenly
  // to both sides.
  big->transform().localScale = {2, 2, 1};  // about the pivot
  RectTransform* box = MakeRect(rt, canvas, {0, 0}, {0, 0}, {0, 0}, {30, 40}, {200, 100});
  RectTransform* inner = MakeRect(rt, &box->gameObject(), {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0});
  // Each setter moves one corner and must leave the other alone, which is why both are read back
  // below. Together they give a size delta of max minus min: (-10 - 10, -20 - 10) = (-20, -30).
  inner->SetOffsetMin({10, 10});
  inner->SetOffsetMax({-10, -20});
  rt.Service<UiSystem>().UpdateLayout();
  ExpectRect(big->screenRect(), {260, 590}, {460, 690}, "scaled");
  EXPECT_EQ(big->screenScale(), glm::vec2(2, 2));
  // The parent covers 40 to 140 units above the bottom; inset by 10 below and 20 above, that is 50
  // to 120, or 1160 to 1230 from the top.
  ExpectRect(inner->screenRect(), {40, 1160}, {220, 1230}, "inset inside its parent");
  EXPECT_EQ(inner->offsetMin(), glm::vec2(10, 10));
  EXPECT_EQ(inner->offsetMax(), glm::vec2(-10, -20));
  EXPECT_EQ(inner->sizeDelta, glm::vec2(-20, -30));
  EXPECT_EQ(inner->rect().size(), glm::vec2(180, 70));
}

TEST(RectLayout, InsetAndSizeFromParentEdges) {
  Runtime rt;
  SceneObject* canvas = MakeCanvas(rt);
  RectTransform* r = MakeRect(rt, canvas, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {7, 9}, {100, 100});
  // Each call sets one axis and leaves the other, so a left and a top call together place the
  // element. The starting position (7, 9) must not show in the result.
  r->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 10, 100);
  r->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 5, 50);
  rt.Service<UiSystem>().UpdateLayout();
  ExpectRect(r->screenRect(), {10, 5}, {110, 55}, "left and top");
  // Measured from the far edges: 720 - 20 - 40 = 660 across and 1280 - 30 - 60 = 1190 down. The
  // same element is used again, so the earlier left and top placement has to be replaced entirely.
  r->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Right, 20, 40);
  r->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Bottom, 30, 60);
  rt.Service<UiSystem>().UpdateLayout();
  ExpectRect(r->screenRect(), {660, 1190}, {700, 1250}, "right and bottom");

  // The layer canvases' recipe: both edges with inset 0 and size 0, then anchors over the whole
  // parent, fills the parent with zero offsets.
  RectTransform* layer = MakeRect(rt, canvas, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {12, -3}, {100, 100});
  layer->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 0, 0);
  layer->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 0, 0);
  // Changing the anchors keeps the anchored position and size delta, both zero by now, so the
  // element goes from a point in the corner to the whole parent. Doing this before the two calls
  // above would let them overwrite the anchors.
  layer->anchorMin = {0, 0};
  layer->anchorMax = {1, 1};
  rt.Service<UiSystem>().UpdateLayout();
  ExpectRect(layer->screenRect(), {0, 0}, {720, 1280}, "layer");
  EXPECT_EQ(layer->anchoredPosition(), glm::vec2(0, 0));
  EXPECT_EQ(layer->sizeDelta, glm::vec2(0, 0));
  EXPECT_EQ(layer->offsetMin(), glm::vec2(0, 0));
  EXPECT_EQ(layer->offsetMax(), glm::vec2(0, 0));
}

TEST(RectLayout, ParentResizeKeepsAnchoredPositionsAndLocalMovesBecomeThem) {
  Runtime rt;
  SceneObject* canvas = MakeCanvas(rt);
  RectTransform* corner = MakeRect(rt, canvas, {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {50, 50});
  rt.Service<UiSystem>().UpdateLayout();
  ExpectRect(corner->screenRect(), {660, 10}, {710, 60}, "before");

  SetScreen(rt, {720, 1440});  // taller: the canvas grows in units and scales by sqrt(1.125)
  rt.Service<UiSystem>().UpdateLayout();
  // The width ratio is 1 and the height ratio 1440/1280 = 1.125, matched halfway. The element
  // keeps its 10 and 60 units from the corner, and those become 10 * s and 60 * s pixels.
  const float s = std::sqrt(1.125f);
  EXPECT_EQ(corner->anchoredPosition(), glm::vec2(-10, -10));
  ExpectRect(corner->screenRect(), {720 - 60 * s, 10 * s}, {720 - 10 * s, 60 * s}, "after the resize");

  // A move of the local Y (a tween) is a move of the element.
  corner->transform().localPosition.y -= 30;
  // Checked before the layout runs: -10 - 30 = -40 is already visible to whoever reads the
  // position.
  EXPECT_NEAR(corner->anchoredPosition().y, -40, 1e-3f);
  rt.Service<UiSystem>().UpdateLayout();
  ExpectRect(corner->screenRect(), {720 - 60 * s, 40 * s}, {720 - 10 * s, 90 * s}, "moved");
}

TEST(RectLayout, ReparentingThatKeepsWorldPlacementKeepsTheScreenRectangle) {
  Runtime rt;
  SetScreen(rt, {360, 640});  // canvas scale 0.5
  SceneObject* canvas = MakeCanvas(rt);
  RectTransform* a = MakeRect(rt, canvas, {0, 0}, {0, 0}, {0, 0}, {100, 200}, {300, 300}, "A");
  RectTransform* b = MakeRect(rt, canvas, {1, 1}, {1, 1}, {1, 1}, {-50, -50}, {200, 200}, "B");
  b->transform().localScale = {2, 2, 1};
  RectTransform* e = MakeRect(rt, &a->gameObject(), {0, 0}, {1, 1}, {.5f, .5f}, {10, 0}, {-100, -100}, "E");
  rt.Service<UiSystem>().UpdateLayout();
  // Kept as a copy, since the element's own rectangle changes with the next layout.
  const UiRect before = e->screenRect();
  e->transform().SetParent(&b->transform(), /*worldPositionStays=*/true);
  e->anchorMin = e->anchorMax = {0.5f, 0.5f};
  // Under A the element was 300 - 100 = 200 units each way; with its anchors at one point the size
  // delta has to state that in full.
  e->sizeDelta = {200, 200};  // the same size once the anchors no longer stretch
  // Cancels B's scale of 2, so the 200 units still cover 100 pixels at the canvas scale of 0.5.
  e->transform().localScale = {0.5f, 0.5f, 1.0f};
  rt.Service<UiSystem>().UpdateLayout();
  ExpectRect(e->screenRect(), before.min, before.max, "moved to B");
}

TEST(RectLayout, TemplatesStoreTheAnchoredPositionAndCopiesKeepIt) {
  // The template names its component by type, so the types are registered before it is parsed and
  // instantiated.
  RegisterUiComponents();
  Runtime rt;
  SceneObject* canvas = MakeCanvas(rt);
  auto tmpl =
      Template::FromJson(nlohmann::json::parse(R"({"name": "Page", "transform": {"position": [999, 999, 0]},
      "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                      "anchoredPosition": [0, -20], "sizeDelta": [-40, 80]}]})"),
                         "Page.prefab.json", nullptr);
  SceneObject* page = Instantiate(*tmpl, &canvas->transform());
  rt.Service<UiSystem>().UpdateLayout();
  auto* r = page->GetComponent<RectTransform>();
  EXPECT_EQ(r->anchoredPosition(), glm::vec2(0, -20)) << "the stored position wins over the transform's";
  ExpectRect(r->screenRect(), {20, 20}, {700, 100}, "instantiated");
  // Local position runs from the parent's pivot at its centre, 640 up, to this element's pivot 20
  // below the top: 1260 - 640 = 620. Nothing is left of the 999 in the template.
  EXPECT_EQ(page->transform().localPosition.y, 640 - 20) << "the transform mirrors the layout";

  r->transform().localPosition.y -= 5;  // not yet laid out again: the copy still sees the move
  SceneObject* copy = Instantiate(*page, &canvas->transform());
  rt.Service<UiSystem>().UpdateLayout();
  EXPECT_EQ(copy->GetComponent<RectTransform>()->anchoredPosition(), glm::vec2(0, -25));
  ExpectRect(copy->GetComponent<RectTransform>()->screenRect(), {20, 25}, {700, 105}, "copy");
  // The saved form carries the moved position as well, -20 - 5 = -25, and not the one the template
  // started with.
  EXPECT_EQ(SerializeTree(*copy)["components"][0]["anchoredPosition"], nlohmann::json::parse("[0.0, -25.0]"));
}

TEST(CanvasScaler, MatchesWidthHeightOrBetweenInLogSpace) {
  struct Case {
    glm::vec2 screen;
    float match;
    float scale;
  };
  // The scale is (width/720)^(1 - match) * (height/1280)^match. For 1440 x 1280 the ratios are 2
  // and 1, so match 0 gives 2, match 1 gives 1, and halfway gives the square root of 2, not 1.5.
  // An empty screen has no usable ratio and gets 1.
  for (const Case& c : {Case{{720, 1280}, 0.5f, 1.0f}, Case{{1080, 1920}, 0.5f, 1.5f},
                        Case{{1440, 1280}, 0.0f, 2.0f}, Case{{1440, 1280}, 1.0f, 1.0f},
                        Case{{1440, 1280}, 0.5f, std::sqrt(2.0f)}, Case{{0, 0}, 0.5f, 1.0f}}) {
    CanvasScaler scaler;
    scaler.matchWidthOrHeight = c.match;
    EXPECT_NEAR(scaler.ScaleFor(c.screen), c.scale, 1e-5f)
        << c.screen.x << "x" << c.screen.y << " match " << c.match;
  }
  // A landscape phone (844 x 390 CSS pixels at ratio 2) scales by its short side; upright
  // screens and square ones keep the matched scale.
  CanvasScaler turned;
  turned.shorterSideWhenTurned = true;
  // The short side alone gives 780/720, about 1.08; matching halfway would give about 1.2 and make
  // everything larger on a low screen.
  EXPECT_NEAR(turned.ScaleFor({1688, 780}), 780.0f / 720.0f, 1e-5f);
  EXPECT_NEAR(turned.ScaleFor({780, 1688}), std::sqrt((780.0f / 720.0f) * (1688.0f / 1280.0f)), 1e-5f);
  // Only a width greater than the height counts as turned. By its side a square of 1000 would
  // scale by 1.39; matched, it scales by 1.04.
  EXPECT_NEAR(turned.ScaleFor({1000, 1000}), std::sqrt((1000.0f / 720.0f) * (1000.0f / 1280.0f)), 1e-5f);
}

}  // namespace
