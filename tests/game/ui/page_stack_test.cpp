// The page stack: loading on first show, the registry, the back stack and its HideOther rule,
// closing, anchoring into the layers, and the choices made where loading can go wrong.
#include <gtest/gtest.h>

#include <any>

#include "engine/log/trace.h"
#include "engine/tween/tween_system.h"
#include "game/ui/ui_main_view.h"
#include "engine/log/alloc_counter.h"
#include "tests/game/ui/page_fixture.h"

using namespace ui_test;
using game::TTUIPage;

namespace {

// Follows one page through request, arrival, close and second show. `loaded` counts bindings and
// must stay at 1, while `refreshed` counts activations and goes up with each show.
TEST_F(PageTest, FirstShowLoadsInALaterFrameAndReShowingReactivatesWithoutReloading) {
  Start();
  engine::LogCapture log;
  TTUIPage::ShowPage<PageA>();
  PageA* a = Page<PageA>();
  ASSERT_TRUE(a);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "PageA:IsNull:True"));
  EXPECT_FALSE(a->isActive()) << "never inside the show request";
  EXPECT_TRUE(a->isLoading());
  // UntilLoaded gives -1 when ten frames pass without a scene object, so any positive number means
  // the page arrived.
  EXPECT_GT(UntilLoaded(*a), 0);
  EXPECT_TRUE(a->isActive());
  EXPECT_EQ(a->loaded, 1);
  EXPECT_EQ(a->refreshed, 1);
  EXPECT_EQ(a->gameObject->transform().parent()->gameObject().name, "NormalRoot");

  TTUIPage::ClosePage<PageA>();
  EXPECT_FALSE(a->gameObject->activeSelf());
  log.Clear();
  TTUIPage::ShowPage<PageA>();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "PageA:IsNull:False"));
  EXPECT_TRUE(a->gameObject->activeSelf()) << "an existing scene object shows at once";
  EXPECT_EQ(a->loaded, 1);
  EXPECT_EQ(a->refreshed, 2);
  Frames(3);
  EXPECT_EQ(CountNamed("PageA"), 1);
  EXPECT_EQ(TTUIPage::allPages().size(), 1u) << "one page object per class";
}

// The second request must join the load already under way. One object, one binding and one refresh
// together show that neither the loading nor the activation happened twice.
TEST_F(PageTest, ASecondShowWhileLoadingAsksOnceAndMakesOneObject) {
  Start();
  engine::LogCapture log;
  TTUIPage::ShowPage<PageA>();
  TTUIPage::ShowPage<PageA>();
  PageA* a = Page<PageA>();
  UntilLoaded(*a);
  // Extra frames give a wrongly requested second copy time to appear before the objects are
  // counted.
  Frames(3);
  EXPECT_EQ(CountNamed("PageA"), 1);
  EXPECT_EQ(a->loaded, 1);
  EXPECT_EQ(a->refreshed, 1);
  EXPECT_TRUE(a->isActive());
}

// No bundle holds this page's template. A failed load has to clear the loading state, because a
// page left as loading would treat the next show as already under way and never ask again.
TEST_F(PageTest, AFailedArrivalLogsAndTheNextShowAsksAgain) {
  Start();
  engine::LogCapture log;
  TTUIPage::ShowPage<MissingPage>();
  MissingPage* m = Page<MissingPage>();
  Frames(3);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[UI] Cant sync load your ui prefab."));
  EXPECT_FALSE(m->gameObject);
  EXPECT_FALSE(m->isLoading());
  EXPECT_EQ(m->loaded, 0);
  // Cleared so that the messages below can come from the second attempt alone.
  log.Clear();
  TTUIPage::ShowPage<MissingPage>();
  EXPECT_TRUE(m->isLoading()) << "asked again";
  Frames(3);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Cant load AB : "));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[UI] Cant sync load your ui prefab."));
}

// Closing does not cancel the load. The copy still arrives and is bound, but stays inactive, so
// the later show can use it at once without a second binding.
TEST_F(PageTest, ACloseWhileLoadingLeavesTheArrivedPageBoundAndHidden) {
  Start();
  std::vector<std::string> trace;
  const int observer = engine::Trace::AddObserver([&](std::string_view ev, const nlohmann::json& f) {
    if (ev == "page") trace.push_back(f["name"].get<std::string>() + " " + f["state"].get<std::string>());
  });
  TTUIPage::ShowPage<PageA>();
  TTUIPage::ClosePage<PageA>();
  PageA* a = Page<PageA>();
  // This waits for the scene object, not for activity, since the closed page is not expected to
  // become active.
  UntilLoaded(*a);
  ASSERT_TRUE(a->gameObject);
  EXPECT_EQ(a->loaded, 1) << "bound all the same";
  EXPECT_FALSE(a->isActive());
  EXPECT_FALSE(a->gameObject->activeSelf());
  EXPECT_TRUE(trace.empty()) << "never shown";
  TTUIPage::ShowPage<PageA>();
  EXPECT_TRUE(a->isActive());
  EXPECT_EQ(a->loaded, 1);
  EXPECT_EQ(trace, std::vector<std::string>{"PageA shown"});
  TTUIPage::ClosePage<PageA>();
  EXPECT_EQ(trace, (std::vector<std::string>{"PageA shown", "PageA hidden"}));
  // The observer holds a reference to the local `trace`, so it must be gone before the test
  // returns.
  engine::Trace::RemoveObserver(observer);
}

// Without a canvas the page has no place to be anchored, so the load counts as failed: the copy is
// destroyed, OnLoaded is not called and the loading state is cleared.
TEST_F(PageTest, WithoutARootCanvasTheArrivedCopyIsDestroyedAndNothingCrashes) {
  Start(/*withCanvas=*/false);
  engine::LogCapture log;
  TTUIPage::ShowPage<PageA>();
  Frames(4);
  PageA* a = Page<PageA>();
  EXPECT_FALSE(a->gameObject);
  EXPECT_EQ(a->loaded, 0);
  // CountNamed includes inactive objects, so a copy that was merely hidden would be found as well.
  EXPECT_EQ(CountNamed("PageA"), 0) << "no orphan left in the scene";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[UI] Cant sync load your ui prefab."));
  EXPECT_FALSE(a->isLoading());
}

TEST_F(PageTest, HideOtherHidesOlderPagesAndBackShowsTheOneBelowBeforeHidingTheTop) {
  Start();
  TTUIPage::ShowPage<PageA>();
  UntilLoaded(*Page<PageA>());
  TTUIPage::ShowPage<PageB>();
  UntilLoaded(*Page<PageB>());
  // The newcomer is shown before the older page is hidden. PageA stays on the stack although it is
  // hidden, which is what lets the back step find it.
  EXPECT_EQ(events, (std::vector<std::string>{"show PageA", "show PageB", "hide PageA"}));
  EXPECT_EQ(Stack(), (std::vector<std::string>{"PageA", "PageB"}));

  events.clear();
  TTUIPage::ClosePage();
  EXPECT_EQ(events, (std::vector<std::string>{"show PageA", "hide PageB"}));
  EXPECT_EQ(Stack(), std::vector<std::string>{"PageA"});
  EXPECT_EQ(TTUIPage::CurTTUIPage(), Page<PageA>());

  events.clear();
  TTUIPage::ClosePage();  // one page: nothing happens
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Stack(), std::vector<std::string>{"PageA"});
}

// PageA and PageC both need back and neither hides others, so the stack changes by order alone. It
// goes A, then A C, C A, A C and finally C A, with the top last; a page added twice would make it
// longer.
TEST_F(PageTest, AStackedPageShownAgainMovesToTheTopOnce) {
  Start();
  for (int i = 0; i < 2; ++i) {
    TTUIPage::ShowPage<PageA>();
    Frames(3);
    TTUIPage::ShowPage<PageC>();
    Frames(3);
  }
  TTUIPage::ShowPage<PageA>();
  EXPECT_EQ(Stack(), (std::vector<std::string>{"PageC", "PageA"}));
}

TEST_F(PageTest, DataGoesWithTheShowAndIsClearedByHideAndByTheBackStep) {
  Start();
  TTUIPage::ShowPage<PageA>(std::any(42));
  Frames(3);
  PageA* a = Page<PageA>();
  ASSERT_TRUE(a->data().has_value());
  EXPECT_EQ(std::any_cast<int>(a->data()), 42);
  TTUIPage::ShowPage<PageC>();
  Frames(3);
  TTUIPage::ShowPage<PageA>(std::any(7));
  // PageC covers PageA again while PageA still holds 7, so the back step has data to clear.
  TTUIPage::ShowPage<PageC>();
  TTUIPage::ClosePage();  // back to A, shown without data
  EXPECT_FALSE(a->data().has_value());
  TTUIPage::ShowPage<PageA>(std::any(9));
  a->Hide();
  EXPECT_FALSE(a->data().has_value());
}

// Fixed, PopUp and None stay off the stack because of their type, even with a mode that would
// stack a Normal page; DoNothing and NoNeedBack stay off because of their mode. All five still
// become the current page while shown.
TEST_F(PageTest, PagesOutsideBackNavigationNeverStackAndCloseByHiding) {
  Start();
  struct Case {
    // Lambdas without captures convert to plain function pointers, so one table can hold calls to
    // templates for different page classes.
    const char* name;
    void (*show)();
    void (*close)();
    TTUIPage* (*page)();
  };
  const Case cases[] = {
      {"Fixed", [] { TTUIPage::ShowPage<FixedPage>(); }, [] { TTUIPage::ClosePage<FixedPage>(); },
       []() -> TTUIPage* { return Page<FixedPage>(); }},
      {"PopUp", [] { TTUIPage::ShowPage<PopPage>(); }, [] { TTUIPage::ClosePage<PopPage>(); },
       []() -> TTUIPage* { return Page<PopPage>(); }},
      {"None", [] { TTUIPage::ShowPage<LoosePage>(); }, [] { TTUIPage::ClosePage<LoosePage>(); },
       []() -> TTUIPage* { return Page<LoosePage>(); }},
      {"DoNothing", [] { TTUIPage::ShowPage<PlainPage>(); }, [] { TTUIPage::ClosePage<PlainPage>(); },
       []() -> TTUIPage* { return Page<PlainPage>(); }},
      {"NoNeedBack", [] { TTUIPage::ShowPage<NoBackPage>(); }, [] { TTUIPage::ClosePage<NoBackPage>(); },
       []() -> TTUIPage* { return Page<NoBackPage>(); }},
  };
  for (const Case& c : cases) {
    c.show();
    Frames(3);
    TTUIPage* page = c.page();
    EXPECT_TRUE(page->isActive()) << c.name;
    EXPECT_TRUE(Stack().empty()) << c.name;
    EXPECT_EQ(TTUIPage::CurTTUIPage(), page) << c.name;
    c.close();
    EXPECT_FALSE(page->isActive()) << c.name;
    EXPECT_EQ(TTUIPage::CurTTUIPage(), nullptr) << c.name;
  }
  EXPECT_EQ(Page<LoosePage>()->gameObject->transform().parent(), nullptr)
      << "type None stays where it was made";
}

// PageA is already hidden but still stacked below PageB. Closing it must remove that entry without
// a second hide and without touching the page on top.
TEST_F(PageTest, ClosingAnInactivePageOnlyTakesItOffTheStack) {
  Start();
  TTUIPage::ShowPage<PageA>();
  Frames(3);
  TTUIPage::ShowPage<PageB>();  // hides A
  Frames(3);
  events.clear();
  TTUIPage::ClosePage<PageA>();
  EXPECT_TRUE(events.empty()) << "nothing hidden";
  EXPECT_EQ(Stack(), std::vector<std::string>{"PageB"});
  EXPECT_EQ(TTUIPage::CurTTUIPage(), Page<PageB>());
}

TEST_F(PageTest, BadRequestsAreLoggedAndChangeNothing) {
  Start();
  engine::LogCapture log;
  TTUIPage::ClosePage(std::string("Nowhere"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Nowhere havnt show yet!"));
  TTUIPage::ShowPage("Nameless", nullptr);
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error, "[UI] show page error with :Nameless maybe null instance."));
  TTUIPage::ShowPage("", std::make_shared<PageA>());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[UI] show page error with : maybe null instance."));
  TTUIPage::PopNode(nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[UI] page popup is null."));
  // Closing by class stays silent for a page that was never requested, whereas closing by an
  // unknown name, as above, is an error.
  TTUIPage::ClosePage<PageB>();  // never requested: silent
  TTUIPage::ClosePage(static_cast<TTUIPage*>(nullptr));
  EXPECT_TRUE(TTUIPage::allPages().empty());
  // The count is exact: one error from each of the first four calls proves that the last two
  // logged none.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 4);
}

// A name too long to sit inside a std::string object: building it per lookup would allocate.
KESTRUM_TEST_PAGE(PageWithANameLongerThanSmallStrings, UIType::Normal, UIMode::DoNothing);

TEST_F(PageTest, LookingUpAPageByClassAllocatesNothing) {
  Start();
  using LongPage = PageWithANameLongerThanSmallStrings;
  TTUIPage::ShowPage<PageA>();
  // These calls come before the counter is read, so the one-time work on each class name is not
  // charged to the loop.
  TTUIPage::ClosePage<LongPage>();  // each class's name is worked out on its first use
  TTUIPage::ClosePage<PageA>();
  const uint64_t before = alloc_counter::Allocations();
  int found = 0;
  for (int i = 0; i < 100; ++i) {
    TTUIPage::ClosePage<LongPage>();
    TTUIPage::ClosePage<PageA>();
    // PageA was requested once and is found in all 100 rounds. The long-named page was never
    // requested and is never found, hence 100 and not 200.
    found += TTUIPage::FindPage<PageA>() != nullptr;
    found += TTUIPage::FindPage<LongPage>() != nullptr;
  }
  EXPECT_EQ(alloc_counter::Allocations() - before, 0u);
  EXPECT_EQ(found, 100);
  EXPECT_EQ(LongPage().name, "PageWithANameLongerThanSmallStrings");
}

TEST_F(PageTest, TextFormNamesTheMainPage) {
  Start();
  // The objects are built directly and never shown, so this is the text of a fresh page. The
  // collider differs because the test pages pass Normal to their base.
  EXPECT_EQ(game::UIMainView().ToString(),
            ">Name:UIMainView,ID:-1,Type:Normal,ShowMode:DoNothing,Collider:None");
  EXPECT_EQ(PageB().ToString(), ">Name:PageB,ID:-1,Type:Normal,ShowMode:HideOther,Collider:Normal");
  EXPECT_EQ(TTUIPage::PageName<game::UIMainView>(), "UIMainView");
}

TEST_F(PageTest, AnchoringKeepsTheTemplatesLayoutUnderTheScaledRoot) {
  // Without a rectangle: local position and scale are kept.
  AddTemplate("BarePage", nlohmann::json::parse(R"({"name": "BarePage", "layer": 5,
      "transform": {"position": [12, -7, 3], "scale": [2, 2, 1]}})"));
  // Start writes the package, so the extra template has to be added before it.
  Start();
  TTUIPage::ShowPage<PageA>();
  TTUIPage::ShowPage<BarePage>();
  Frames(3);
  engine::SceneObject* a = Page<PageA>()->gameObject.Get();
  ASSERT_TRUE(a);
  const auto* r = a->GetComponent<engine::RectTransform>();
  // These are the template's own numbers: moving the page under a root scaled by 0.5 must not
  // change its position, size or scale.
  EXPECT_EQ(r->anchoredPosition(), glm::vec2(10, -20));
  EXPECT_EQ(r->sizeDelta, glm::vec2(300, 100));
  EXPECT_EQ(a->transform().localScale, glm::vec3(0.9f, 0.9f, 1));
  // On screen: the layer fills the 360 x 640 screen at scale 0.5.
  EXPECT_NEAR(r->screenRect().center().x, 180 + 5, 1e-3f);
  // Anchored Y points up and screen Y points down, so -20 at scale 0.5 puts the centre 10 below
  // the middle, at 330. In X, 10 becomes 5 to the right.
  EXPECT_NEAR(r->screenRect().center().y, 320 + 10, 1e-3f);
  // The width takes both scales, the canvas's 0.5 and the page's own 0.9: 300 becomes 135.
  EXPECT_NEAR(r->screenRect().size().x, 300 * 0.5f * 0.9f, 1e-3f);

  engine::SceneObject* plain = Page<BarePage>()->gameObject.Get();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->transform().localPosition, glm::vec3(12, -7, 3));
  EXPECT_EQ(plain->transform().localScale, glm::vec3(2, 2, 1));
}

TEST_F(PageTest, DropInMovesTheFirstChildFromAboveBackToItsPlace) {
  Start();
  TTUIPage::ShowPage<PopPage>();
  Frames(3);
  PopPage* p = Page<PopPage>();
  engine::Transform* child = p->gameObject->transform().GetChild(0);
  const float rest = child->localPosition.y;
  p->PageMove();
  // The child jumps to its start height within the call itself, before any frame has run.
  EXPECT_EQ(child->localPosition.y, 720.0f);
  Frames(20);  // 0.3 s and a little
  EXPECT_GT(child->localPosition.y, rest);
  // Halfway through the move the height is already a whole number, so the steps are rounded and
  // not just the end.
  EXPECT_EQ(child->localPosition.y, std::round(child->localPosition.y));
  Frames(20);
  EXPECT_EQ(child->localPosition.y, 0.0f) << "it ends at 0 whatever Y it started at";
  // The finished move leaves no tween running that could still write to the child.
  EXPECT_EQ(engine::Tweens().PlayingCount(), 0u);

  // The type is changed on the same page object, so the only difference from the call above is the
  // type, and the child keeps the 5 it was given.
  Page<PopPage>()->type = UIType::Normal;
  child->localPosition.y = 5;
  p->PageMove();  // only pop-ups drop in
  EXPECT_EQ(child->localPosition.y, 5.0f);
}

}  // namespace
