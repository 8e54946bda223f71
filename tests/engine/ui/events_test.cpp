// Pointer hit testing and events: sorting order, raycasters, raycast targets, handlers found up
// the hierarchy, clicks as press and release on the same button.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "tests/engine/ui/ui_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace ui_test;
using testing_support::RunFrames;

namespace {

// The low canvas is made last, so a hit test that went by creation order would answer Under at the
// centre, where both images overlap.
TEST(UiHitTest, HigherSortingOrderWinsWhateverTheCreationOrder) {
  Runtime rt;
  SceneObject* high = MakeCanvas(rt, 2000, true, "High");
  SceneObject* low = MakeCanvas(rt, 1500, true, "Low");
  Image* top = MakeImage(rt, high, {0, 0}, {200, 200}, "Top");
  Image* under = MakeImage(rt, low, {0, 0}, {400, 400}, "Under");
  UiSystem& ui = rt.Service<UiSystem>();
  ui.UpdateLayout();
  EXPECT_EQ(ui.Raycast({360, 640}), top);
  // Around the centre (360, 640), Top spans x 260 to 460 and Under 160 to 560, so x = 510 meets
  // only Under, and (10, 10) misses both.
  EXPECT_EQ(ui.Raycast({360 + 150, 640}), under) << "outside the top image";
  EXPECT_EQ(ui.Raycast({10, 10}), nullptr);

  // Drawing follows the same order: the lower canvas's quads first.
  std::vector<UiQuad> quads;
  ui.Populate(quads);
  ASSERT_EQ(quads.size(), 2u);
  // The two images differ in width, so the width tells which canvas each quad came from.
  EXPECT_EQ(quads[0].max.x - quads[0].min.x, 400);
  EXPECT_EQ(quads[1].max.x - quads[1].min.x, 200);
}

TEST(UiHitTest, NestedCanvasesSortByOverrideAndLaterSiblingsAreOnTop) {
  Runtime rt;
  SceneObject* root = MakeCanvas(rt, 0);
  // Two layers under one root, the upper one made first, as the page root builds them.
  struct Layer {
    const char* name;
    int order;
  };
  std::vector<SceneObject*> layers;
  for (const Layer& l : {Layer{"PopupRoot", 2000}, Layer{"NormalRoot", 1500}}) {
    // Anchors from {0, 0} to {1, 1} with zero size stretch the layer over the whole root, so
    // positions inside it are measured from the screen centre.
    RectTransform* r = MakeRect(rt, root, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, l.name);
    auto* c = r->gameObject().AddComponent<Canvas>();
    c->overrideSorting = true;
    c->sortingOrder = l.order;
    r->gameObject().AddComponent<GraphicRaycaster>();
    layers.push_back(&r->gameObject());
  }
  Image* popup = MakeImage(rt, layers[0], {0, 0}, {100, 100}, "Popup");
  Image* page = MakeImage(rt, layers[1], {0, 0}, {300, 300}, "Page");
  Image* pageBadge = MakeImage(rt, &page->gameObject(), {0, 0}, {100, 100}, "Badge");
  Image* laterSibling = MakeImage(rt, layers[1], {100, 0}, {300, 300}, "Later");
  UiSystem& ui = rt.Service<UiSystem>();
  ui.UpdateLayout();
  // In x, Popup and Badge span 310 to 410, Page 210 to 510 and Later 310 to 610. All four overlap
  // at 360, only Page lies at 260, and at 460 Later covers Page.
  EXPECT_EQ(ui.Raycast({360, 640}), popup);
  EXPECT_EQ(ui.Raycast({360 - 100, 640}), page);
  EXPECT_EQ(ui.Raycast({360 + 100, 640}), laterSibling);

  // From here on the same centre point is tested while the graphics above are taken out one by
  // one. Later comes before Badge, since a later sibling lies above the earlier sibling's whole
  // subtree, children included.
  popup->raycastTarget = false;
  EXPECT_EQ(ui.Raycast({360, 640}), laterSibling)
      << "a graphic that is no raycast target lets the hit through";
  laterSibling->gameObject().SetActive(false);
  EXPECT_EQ(ui.Raycast({360, 640}), pageBadge) << "a child is above its parent";
  layers[1]->GetComponent<GraphicRaycaster>()->SetEnabled(false);
  ui.UpdateLayout();
  // Popup is still no raycast target at this point. Were it one, its own canvas, whose raycaster
  // stays enabled, would answer here.
  EXPECT_EQ(ui.Raycast({360, 640}), nullptr) << "a canvas without a raycaster takes no hits";
}

// Counts the events that reach it.
class Recorder : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  std::vector<std::string>* log = nullptr;
  bool fail = false;
  // The entry is logged before the throw, so a failing handler still shows that it was called. It
  // holds both the object that handles the event and the one that was hit, which differ when the
  // hit was on a child. log must be set before the first event arrives.
  void OnPointerDown(const PointerEventData& e) override {
    log->push_back("down " + gameObject().name + " hit " + (e.hitObject ? e.hitObject->name : "none"));
    if (fail) throw std::runtime_error("handler failed");
  }
  void OnPointerUp(const PointerEventData&) override { log->push_back("up " + gameObject().name); }
};

// A canvas with one labelled button and scripted pointer input, whose clicks end up in log. The
// listener captures this, so a scene has to stay where it was built.
struct ClickScene {
  Runtime rt;
  ScriptedInput input;
  SceneObject* canvas = nullptr;
  Button* button = nullptr;
  Image* buttonImage = nullptr;
  std::vector<std::string> log;

  ClickScene() {
    rt.SetInputSource(&input);
    canvas = MakeCanvas(rt);
    buttonImage = MakeImage(rt, canvas, {0, -300}, {300, 100}, "Restart");
    button = buttonImage->gameObject().AddComponent<Button>();
    button->onClick.AddListener([this] { log.push_back("click"); });
    // The label covers the button's centre, so a tap at kButton hits the label first and reaches
    // the Button only by going up the hierarchy.
    Image* label =
        MakeImage(rt, &buttonImage->gameObject(), {0, 0}, {100, 40}, "Label");  // a child of the button
    label->color = {0, 0, 0, 1};
  }
  // Screen y grows downwards while anchored y grows upwards: the 720 x 1280 canvas has its centre
  // at (360, 640), and an anchored y of -300 gives 640 + 300 = 940.
  static constexpr glm::vec2 kButton{360, 940};  // the button's centre on screen
};

TEST(UiEvents, ClickNeedsPressAndReleaseOnTheSameButton) {
  struct Case {
    const char* name;
    glm::vec2 down, up;
    int clicks;
  };
  for (const Case& c :
       {Case{"down and up on it", ClickScene::kButton, ClickScene::kButton + glm::vec2(100, 20), 1},
        Case{"down on its label", ClickScene::kButton, ClickScene::kButton, 1},
        Case{"released elsewhere", ClickScene::kButton, {360, 200}, 0},
        Case{"pressed elsewhere", {360, 200}, ClickScene::kButton, 0}}) {
    ClickScene s;
    s.input.PointerDown(3, c.down);
    s.input.PointerUp(6, c.up);
    RunFrames(s.rt, 8);
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "click"), c.clicks) << c.name;
  }
}

TEST(UiEvents, PressTintsTheButtonAndANonInteractableButtonDoesNotClick) {
  ClickScene s;
  // The first argument is the frame the event falls in, counted from the start of the runtime, so
  // the RunFrames calls have to add up to it: 3 frames reach the press, 1 more the release.
  s.input.PointerDown(3, ClickScene::kButton);
  RunFrames(s.rt, 3);
  EXPECT_EQ(s.buttonImage->tint, s.button->pressedColor);
  s.input.PointerUp(4, ClickScene::kButton);
  RunFrames(s.rt, 1);
  EXPECT_EQ(s.buttonImage->tint, s.button->normalColor);
  EXPECT_EQ(s.log, std::vector<std::string>{"click"});

  s.button->SetInteractable(false);
  // Four frames have run, so frames 5 to 7 follow and include this tap; the log must still hold
  // just the first click. The next three end on frame 10, where the second tap waits.
  s.input.PointerDown(6, ClickScene::kButton);
  s.input.PointerUp(6, ClickScene::kButton);  // a tap within one frame
  RunFrames(s.rt, 3);
  EXPECT_EQ(s.log, std::vector<std::string>{"click"});
  s.button->SetInteractable(true);
  s.input.PointerDown(10, ClickScene::kButton);
  s.input.PointerUp(10, ClickScene::kButton);
  RunFrames(s.rt, 3);
  EXPECT_EQ(s.log, (std::vector<std::string>{"click", "click"}));
}

TEST(UiEvents, PointerDownGoesToTheFirstHandlerUpTheHierarchyAndFailuresAreLogged) {
  Runtime rt;
  ScriptedInput input;
  rt.SetInputSource(&input);
  std::vector<std::string> log;
  SceneObject* canvas = MakeCanvas(rt);
  Image* area = MakeImage(rt, canvas, {0, 0}, {720, 1280}, "TouchArea");
  area->color = {0, 0, 0, 0};  // invisible, still hit
  auto* handler = area->gameObject().AddComponent<Recorder>();
  handler->log = &log;
  Image* hint = MakeImage(rt, &area->gameObject(), {0, 0}, {400, 80}, "Hint");
  (void)hint;
  // The handler is found on the parent, while hitObject keeps naming the hint. The release at (10,
  // 10) is off the hint but still on the area, which fills the screen.
  input.PointerDown(2, {360, 640});  // on the hint, a child without a handler
  input.PointerUp(3, {10, 10});
  RunFrames(rt, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"down TouchArea hit Hint", "up TouchArea"}));

  log.clear();
  handler->fail = true;
  LogCapture capture;
  // Four frames are done, so the press on frame 5 comes next. Its exception must not keep the
  // release on frame 6 from being delivered.
  input.PointerDown(5, {100, 100});
  input.PointerUp(6, {100, 100});
  RunFrames(rt, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"down TouchArea hit TouchArea", "up TouchArea"}));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "handler failed"));
}

// Moves a widget in its per-frame call, at one frame.
class Mover : public Component {
 public:
  RectTransform* target = nullptr;
  uint64_t atFrame = 0;
  glm::vec2 to{0.0f};

 protected:
  void Update() override {
    // Comparing for equality makes the move happen in a single frame. target is used unchecked
    // then, so it must be set before that frame.
    if (Time::frameCount() == atFrame) target->SetAnchoredPosition(to);
  }
};

// Frames without a press or a release lay the UI out only before drawing; a tap is still tested
// against where the frame's own calls just put the widgets, not where the last frame drew them.
TEST(UiEvents, ATapMeetsAButtonWhereThisFramesCallsMovedIt) {
  for (bool onTheNewPlace : {true, false}) {
    SCOPED_TRACE(onTheNewPlace ? "tapped where it went" : "tapped where it was");
    ClickScene s;
    RectTransform* rect = s.buttonImage->rectTransform();
    auto* mover = s.canvas->AddComponent<Mover>();
    mover->target = rect;
    // The move and the whole tap share frame 4, so no draw comes between them to bring the layout
    // up to date.
    mover->atFrame = 4;
    mover->to = {0, 300};  // from 940 px down to 340
    const glm::vec2 tap = onTheNewPlace ? glm::vec2(360, 340) : ClickScene::kButton;
    s.input.PointerDown(4, tap);
    s.input.PointerUp(4, tap);
    RunFrames(s.rt, 6);
    // Both places are tried because either alone proves too little: the new one must click, and
    // the old one, where the button was last drawn, must not.
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "click"), onTheNewPlace ? 1 : 0);
  }
}

}  // namespace
