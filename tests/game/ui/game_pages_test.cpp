// The game's pages as shipped (the templates in assets/, packed by the bundle step) and the UI
// controller: payloads of "BattleScore", "BattleBar" and "ResultInit", the restart button, the
// touch area, and the page switches of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "engine/log/alloc_counter.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/actors/actors_components.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/ui/ui_battle_view.h"
#include "game/ui/ui_clearing_view.h"
#include "game/ui/ui_controller.h"
#include "game/ui/ui_main_view.h"
#include "game/core/level_facts.h"
#include "tests/game/ui/page_fixture.h"
#include "tools/pack/bundle_step.h"

using namespace ui_test;
using game::UIBattleView;
using game::UIClearingView;
using game::UIController;
using game::UIMainView;

namespace {

class GamePagesTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    game::RegisterActorsComponents();  // the main page's knife picker
    // The shipped page bundles, built by the pack tool's own step.
    pack::BundleStepOptions options;
    options.assets = std::string(KESTRUM_SOURCE_DIR) + "/assets";
    if (EditsTemplates()) {  // a copy of the shipped assets, changed by the test
      const std::filesystem::path copy = testing_support::TempDir() / "assets";
      std::filesystem::copy(options.assets, copy, std::filesystem::copy_options::recursive);
      EditTemplates(copy / "ui/pages");
      options.assets = copy.string();
    }
    std::vector<pack::PackedFile> files;
    std::vector<std::string> errors;
    ASSERT_TRUE(pack::BuildBundles(options, files, errors, nullptr)) << (errors.empty() ? "" : errors[0]);
    for (const pack::PackedFile& f : files)
      bundle_test::TestPackage::WriteFile(pkg.root() / f.entry, f.bytes);
    rt = std::make_unique<engine::Runtime>(pkg.Config());
    rt->input().screenSize = {720, 1280};
    rt->SetInputSource(&input);
    MakeCanvas("Canvas");
    bool ready = false;
    game::AssetBundleManager::Instance()->Init([&ready] { ready = true; });
    for (int i = 0; i < 10 && !ready; ++i) rt->RunFrame();
    ASSERT_TRUE(ready);
    bus = &game::PublishSubscribeSystem::Instance();
    bus->AddListeners(game::NameManage::GameStart, game::MyAction<>([this] { ++gameStarts; }));
    bus->AddListeners(game::NameManage::ReStartGame, game::MyAction<>([this] { ++restarts; }));
  }
  template <class T>
  bool Shown() const {
    T* p = Page<T>();
    return p && p->isActive() && p->gameObject && p->gameObject->activeInHierarchy();
  }
  // The screen centre of a rectangle of a shown page.
  glm::vec2 CentreOf(engine::RectTransform* r) {
    rt->Service<engine::UiSystem>().UpdateLayout();
    return r->screenRect().center();
  }

  virtual bool EditsTemplates() const { return false; }
  virtual void EditTemplates(const std::filesystem::path& /*pages*/) {}

  engine::ScriptedInput input;
  game::PublishSubscribeSystem* bus = nullptr;
  int gameStarts = 0;
  int restarts = 0;
};

// Exactly `message`, not a longer line that starts with it.
int Exactly(const engine::LogCapture& log, std::string_view message) {
  int n = 0;
  for (const auto& line : log.Lines()) n += line.level == engine::LogLevel::Info && line.message == message;
  return n;
}

void Replace(const std::filesystem::path& file, const std::string& from, const std::string& to) {
  std::string text = testing_support::ReadText(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << file;
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::trunc) << text;
}

// The shipped pages with authored values that no publication sends: a score of 88, a bar at
// 0.7 and a hidden title. Whether a first publication reached a page shows only against these.
class AuthoredPagesTest : public GamePagesTest {
 protected:
  bool EditsTemplates() const override { return true; }
  void EditTemplates(const std::filesystem::path& pages) override {
    Replace(pages / "UIBattleView.prefab.json", R"("text": "0")", R"("text": "88")");
    Replace(pages / "UIBattleView.prefab.json", R"("fillAmount": 0,)", R"("fillAmount": 0.7,)");
    Replace(pages / "UIClearingView.prefab.json", R"("name": "TitleWin",)", R"("name": "TitleWin", "active": false,)");
  }
};

TEST_F(AuthoredPagesTest, BattlePageShowsItsAuthoredValuesFirstAndThePublishedOnesAfter) {
  UIController::Instance().GameStart();  // the page is requested; 0 and 0 find no listener yet
  Frames(4);
  ASSERT_TRUE(Shown<UIBattleView>());
  game::UIBattleViewComponent* ui = Page<UIBattleView>()->monoUI.Get();
  ASSERT_TRUE(ui);
  ASSERT_TRUE(ui->Scores_Tex && ui->Bar_Ima);
  EXPECT_EQ(ui->Scores_Tex->text, "88") << "as authored";
  EXPECT_FLOAT_EQ(ui->Bar_Ima->fillAmount, 0.7f) << "as authored";

  // The next level: the page exists, so GameStart's 0 and 0 reset it.
  UIController::Instance().EndGame();
  UIController::Instance().GameStart();
  EXPECT_TRUE(Shown<UIBattleView>());
  EXPECT_EQ(ui->Scores_Tex->text, "0");
  EXPECT_EQ(ui->Bar_Ima->fillAmount, 0.0f);
}

// "BONUS" shows on the battle page of a bonus level, from its first show on, and only there.
TEST_F(GamePagesTest, BattlePageSaysBonusOnBonusLevelsOnly) {
  game::LevelFacts::Current().bonus = true;
  UIController::Instance().GameStart();
  Frames(4);
  ASSERT_TRUE(Shown<UIBattleView>());
  game::UIBattleViewComponent* ui = Page<UIBattleView>()->monoUI.Get();
  ASSERT_TRUE(ui && ui->Bonus_Tex);
  EXPECT_TRUE(ui->Bonus_Tex->gameObject().activeInHierarchy());
  EXPECT_EQ(ui->Bonus_Tex->text, "BONUS");
  UIController::Instance().EndGame();
  game::LevelFacts::Current().bonus = false;
  UIController::Instance().GameStart();
  EXPECT_TRUE(Shown<UIBattleView>());
  EXPECT_FALSE(ui->Bonus_Tex->gameObject().activeInHierarchy());
}

TEST_F(GamePagesTest, BattlePageWritesScoresAndFillsItsBar) {
  UIController::Instance().GameStart();
  Frames(4);
  ASSERT_TRUE(Shown<UIBattleView>());
  game::UIBattleViewComponent* ui = Page<UIBattleView>()->monoUI.Get();
  ASSERT_TRUE(ui && ui->Scores_Tex && ui->Bar_Ima);
  EXPECT_EQ(ui->Bar_Ima->type, engine::ImageType::Filled);
  EXPECT_EQ(ui->Bar_Ima->fillMethod, engine::FillMethod::Horizontal);
  EXPECT_EQ(ui->Bar_Ima->fillOrigin, 0) << "fills left to right";

  for (const auto& [score, text] : {std::pair{0, "0"}, std::pair{125, "125"}, std::pair{-3, "-3"}}) {
    UIController::Instance().SetUIScore(score);
    EXPECT_EQ(ui->Scores_Tex->text, text);
  }
  UIController::Instance().SetUIBar(0.5f);
  EXPECT_EQ(ui->Bar_Ima->fillAmount, 0.5f);
  // Half the bar drawn: the fill covers half of its track.
  rt->Service<engine::UiSystem>().UpdateLayout();
  std::vector<engine::UiQuad> quads;
  ui->Bar_Ima->Populate(quads, 0);
  float right = 0;
  for (const auto& q : quads) right = std::max(right, q.max.x);
  const engine::UiRect track = ui->Bar_Ima->rectTransform()->screenRect();
  EXPECT_NEAR(right, track.min.x + track.size().x * 0.5f, 0.5f);
}

TEST_F(AuthoredPagesTest, ResultTitleFollowsResultInitFromTheSecondLevelEndOn) {
  engine::LogCapture log;
  UIController::Instance().EndGame();  // "ResultInit" goes out before the page has subscribed
  EXPECT_EQ(Exactly(log, "===================11"), 1);
  Frames(4);
  ASSERT_TRUE(Shown<UIClearingView>());
  EXPECT_EQ(Exactly(log, "====================33"), 1);
  EXPECT_EQ(Exactly(log, "===================="), 0) << "the first ResultInit reached no one";
  game::UIClearingViewComponent* ui = Page<UIClearingView>()->monoUI.Get();
  ASSERT_TRUE(ui && ui->root_titleWin_Rec && ui->root_titleWin_Tex && ui->ReStartBtn_But);
  EXPECT_FALSE(ui->root_titleWin_Rec->gameObject().activeSelf()) << "the template's own state";

  bus->Publish(game::NameManage::ResultInit, {true, int32_t{1}, int32_t{2}});
  EXPECT_TRUE(ui->root_titleWin_Rec->gameObject().activeSelf());
  bus->Publish(game::NameManage::ResultInit, {false, int32_t{1}, int32_t{2}});
  EXPECT_FALSE(ui->root_titleWin_Rec->gameObject().activeSelf());
  EXPECT_EQ(Exactly(log, "===================="), 2);
  UIController::Instance().ReStartGame();
  UIController::Instance().EndGame();  // from the second level end on, the title shows
  EXPECT_TRUE(ui->root_titleWin_Rec->gameObject().activeSelf());
  EXPECT_EQ(Exactly(log, "===================="), 3);
  EXPECT_EQ(ui->root_titleWin_Tex->text, "COMPLETE") << "as authored: no code writes it";
}

TEST_F(GamePagesTest, RestartButtonClickPublishesReStartGame) {
  UIController::Instance().EndGame();
  Frames(4);
  engine::Button* button = Page<UIClearingView>()->monoUI->ReStartBtn_But.Get();
  const glm::vec2 at = CentreOf(button->GetComponent<engine::RectTransform>());
  const uint64_t f = rt->frame() + 1;
  input.PointerDown(f, at);
  input.PointerUp(f + 2, at);
  Frames(4);
  EXPECT_EQ(restarts, 1);
  input.PointerDown(f + 5, at);
  input.PointerUp(f + 6, {at.x, 50});  // dragged off the button: no click
  Frames(4);
  EXPECT_EQ(restarts, 1);
}

TEST_F(GamePagesTest, OnlyATouchOnTheMainPageStartsALevelAndOnlyOnce) {
  input.PointerDown(rt->frame() + 1, {360, 640});  // nothing on screen yet
  input.PointerUp(rt->frame() + 2, {360, 640});
  Frames(2);
  EXPECT_EQ(gameStarts, 0);
  // The world driver's part, as the game wires it: "GameStart" switches to the battle page.
  bus->AddListeners(game::NameManage::GameStart,
                    game::MyAction<>([] { UIController::Instance().GameStart(); }));
  UIController::Instance().ShowMainUI();
  Frames(4);
  ASSERT_TRUE(Shown<UIMainView>());
  engine::LogCapture log;
  const uint64_t f = rt->frame() + 1;
  input.PointerDown(f, {600, 1200});  // anywhere on the full-screen touch area
  input.PointerUp(f + 1, {600, 1200});
  input.PointerDown(f + 2, {360, 640});  // the main page is gone by now
  input.PointerUp(f + 3, {360, 640});
  Frames(6);
  EXPECT_EQ(gameStarts, 1);
  EXPECT_EQ(log.Lines().front().message, "GameStart") << "logged before it is published";
  EXPECT_FALSE(Shown<UIMainView>());
  EXPECT_TRUE(Shown<UIBattleView>());
}

TEST_F(GamePagesTest, PagesOfARunAndAnEndWhileTheMainPageShows) {
  UIController& ui = UIController::Instance();
  ui.ShowMainUI();
  Frames(4);
  EXPECT_TRUE(Shown<UIMainView>());
  ui.GameStart();
  EXPECT_FALSE(Shown<UIMainView>()) << "hidden at once";
  Frames(4);
  EXPECT_TRUE(Shown<UIBattleView>());
  ui.EndGame();
  EXPECT_FALSE(Shown<UIBattleView>());
  Frames(4);
  EXPECT_TRUE(Shown<UIClearingView>());
  ui.ReStartGame();
  EXPECT_TRUE(Shown<UIMainView>()) << "exists: shows at once";
  EXPECT_FALSE(Shown<UIClearingView>());
  // After a restart the track moves before the touch; its finish ends the level with the main
  // page up, which must go with the battle page.
  ui.EndGame();
  EXPECT_FALSE(Shown<UIMainView>());
  EXPECT_TRUE(Shown<UIClearingView>());
  int shown = 0;
  for (const auto& [name, page] : TTUIPage::allPages()) shown += page->isActive() ? 1 : 0;
  EXPECT_EQ(shown, 1) << "one page on screen at a time";
}

// The result page's account of a level, read from its widgets. The first level end of a run
// requests the page and publishes "LevelResult" before the page exists: it still tells it.
TEST_F(GamePagesTest, ResultPageTellsTheLastLevelResultAlsoWhenBuiltAfterIt) {
  UIController::Instance().EndGame();
  game::LevelResultInfo result;
  result.level = 7;
  result.score = 184;
  result.target = 150;
  result.available = 200;
  result.stars = 2;
  result.best = 184;
  result.total = 1201;
  result.newBest = true;
  UIController::Instance().ShowLevelResult(result);
  ASSERT_GE(UntilLoaded(*Page<UIClearingView>()), 1);
  game::UIClearingFeedback* fx = Page<UIClearingView>()->feedback.Get();
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->Level_Tex->text, "LEVEL 7");
  EXPECT_EQ(fx->starsShown(), 0) << "the stars fill one by one";
  // At 60 frames a second (the fixed clock): a star at 0.35 s, the next 0.4 s later.
  Frames(22);
  EXPECT_EQ(fx->starsShown(), 1);
  Frames(24);
  EXPECT_EQ(fx->starsShown(), 2);
  EXPECT_FALSE(fx->Done());
  EXPECT_EQ(fx->Best_Tex->text, "") << "the best comes once the score has counted up";
  Frames(40);
  ASSERT_TRUE(fx->Done());
  EXPECT_EQ(fx->starsShown(), 2);
  EXPECT_EQ(fx->Score_Tex->text, "184");
  EXPECT_EQ(fx->Best_Tex->text, "BEST 184");
  EXPECT_EQ(fx->NewBest_Tex->text, "NEW BEST");
  EXPECT_EQ(fx->Total_Tex->text, "TOTAL 1201");
  EXPECT_EQ(fx->Star1_Tex->color, fx->StarOn);
  EXPECT_EQ(fx->Star2_Tex->color, fx->StarOn);
  EXPECT_EQ(fx->Star3_Tex->color, fx->StarOff);
  const game::UIClearingViewComponent* ui = Page<UIClearingView>()->monoUI.Get();
  ASSERT_TRUE(ui && ui->ReStartBtn_But);
  const engine::Text* label = ui->ReStartBtn_But->gameObject().GetComponentInChildren<engine::Text>();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, "NEXT") << "the stored level has already moved on";
}

TEST_F(GamePagesTest, ATapSkipsTheResultsAccountAndNextWorksAtOnce) {
  UIController::Instance().EndGame();
  ASSERT_GE(UntilLoaded(*Page<UIClearingView>()), 1);
  game::UIClearingFeedback* fx = Page<UIClearingView>()->feedback.Get();
  ASSERT_TRUE(fx);
  game::LevelResultInfo result;
  result.level = 2;
  result.score = 40;
  result.stars = 3;
  result.best = 60;
  result.total = 99;
  UIController::Instance().ShowLevelResult(result);  // the page exists now: it hears it at once
  Frames(2);
  ASSERT_FALSE(fx->Done());
  input.PointerDown(rt->frame() + 1, {360, 1250});  // the dimmed screen under the panel
  input.PointerUp(rt->frame() + 2, {360, 1250});
  Frames(2);
  EXPECT_TRUE(fx->Done());
  EXPECT_EQ(fx->Score_Tex->text, "40");
  EXPECT_EQ(fx->Best_Tex->text, "BEST 60");
  EXPECT_EQ(fx->NewBest_Tex->text, "");
  EXPECT_EQ(restarts, 0) << "a tap beside the button is not NEXT";

  UIController::Instance().ShowLevelResult(result);  // again, and NEXT straight away
  const game::UIClearingViewComponent* ui = Page<UIClearingView>()->monoUI.Get();
  const glm::vec2 next = CentreOf(ui->ReStartBtn_But->GetComponent<engine::RectTransform>());
  input.PointerDown(rt->frame() + 1, next);
  input.PointerUp(rt->frame() + 2, next);
  Frames(2);
  EXPECT_EQ(restarts, 1);
}

TEST_F(GamePagesTest, BattlePageShowsTheLevelThePopsTheRowAndTheEasedBar) {
  engine::SceneObject* cameraObject = rt->CreateObject("Main Camera");
  cameraObject->tag = "MainCamera";
  cameraObject->transform().localPosition = glm::vec3(0.0f, 5.0f, -8.0f);
  cameraObject->AddComponent<engine::Camera>();
  UIController::Instance().SetUILevel(3);
  UIController::Instance().GameStart();
  ASSERT_GE(UntilLoaded(*Page<UIBattleView>()), 1);
  Frames(1);
  game::UIBattleFeedback* fx = Page<UIBattleView>()->feedback.Get();
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->Level_Tex->text, "LEVEL 3") << "sent before the page existed";

  for (int n = 1; n <= 5; ++n) {
    UIController::Instance().SetUIScore(2 * n);
    UIController::Instance().SetUIBar(0.1f * float(n));
    UIController::Instance().SetUICombo(n);
    UIController::Instance().ShowScorePop(glm::vec3(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(fx->Combo_Tex->text, n < 5 ? "" : "x5") << "the row shows from 5";
  }
  EXPECT_EQ(fx->popsShown(), 5);
  EXPECT_LT(fx->barShown(), 0.5f) << "the bar eases, it does not jump";
  Frames(5);
  EXPECT_GT(fx->pulseScale(), 1.0f) << "the score pulses";
  EXPECT_GT(fx->barShown(), 0.0f);
  Frames(35);  // 0.67 s after the hits
  EXPECT_EQ(fx->popsShown(), 0) << "a pop lives 0.6 s";
  EXPECT_FLOAT_EQ(fx->pulseScale(), 1.0f);
  EXPECT_NEAR(fx->barShown(), 0.5f, 0.01f);
  UIController::Instance().SetUICombo(10);
  EXPECT_EQ(fx->ComboWord_Tex->text, "NICE!");
  UIController::Instance().SetUICombo(0);
  EXPECT_EQ(fx->Combo_Tex->text, "");

  UIController::Instance().ShowObstacleHit(2.0f, 1.0f);
  Frames(1);
  EXPECT_GT(fx->flashAlpha(), 0.5f) << "the edge flashes red";
  EXPECT_GT(fx->StopFill_Ima->fillAmount, 0.9f) << "the knife's countdown starts full";
  Frames(60);
  EXPECT_EQ(fx->flashAlpha(), 0.0f);
  EXPECT_NEAR(fx->StopFill_Ima->fillAmount, 0.5f, 0.03f);
  Frames(61);
  EXPECT_EQ(fx->stopLeft(), 0.0f);
}

TEST_F(GamePagesTest, MainPageShowsTheLevelToPlayUnderTheTitle) {
  UIController::Instance().SetUILevel(12);  // before the page exists, as at start-up
  UIController::Instance().ShowMainUI();
  ASSERT_GE(UntilLoaded(*Page<UIMainView>()), 1);
  ASSERT_TRUE(Page<UIMainView>()->levelText);
  EXPECT_EQ(Page<UIMainView>()->levelText->text, "LEVEL 12");
  UIController::Instance().SetUILevel(13);  // the level passed: the number moves on
  EXPECT_EQ(Page<UIMainView>()->levelText->text, "LEVEL 13");
}

// The result and battle pages on a phone held upright (360 x 640) and turned (844 x 390, the
// scene's canvas scaling: match 0.5, the shorter side when turned): every text at 14 pixels or
// more, the result's panel whole on the screen.
TEST_F(GamePagesTest, ResultAndBattlePagesAreReadableUprightAndTurned) {
  engine::CanvasScaler* scaler = rt->FindObject("Canvas")->GetComponent<engine::CanvasScaler>();
  ASSERT_TRUE(scaler);
  scaler->matchWidthOrHeight = 0.5f;
  scaler->shorterSideWhenTurned = true;
  UIController::Instance().EndGame();
  ASSERT_GE(UntilLoaded(*Page<UIClearingView>()), 1);
  UIController::Instance().CloseBattleUI();
  UIController::Instance().GameStart();
  ASSERT_GE(UntilLoaded(*Page<UIBattleView>()), 1);
  for (const glm::vec2 screen : {glm::vec2(360, 640), glm::vec2(844, 390)}) {
    rt->input().screenSize = screen;
    rt->Service<engine::UiSystem>().UpdateLayout();
    for (const TTUIPage* page : {static_cast<const TTUIPage*>(Page<UIClearingView>()),
                                 static_cast<const TTUIPage*>(Page<UIBattleView>())}) {
      std::vector<engine::Text*> texts;
      page->gameObject->GetComponentsInChildren<engine::Text>(texts, true);
      ASSERT_FALSE(texts.empty());
      for (const engine::Text* text : texts) {
        if (!text->gameObject().activeInHierarchy()) continue;  // "BONUS" shows on bonus levels only
        const engine::RectTransform* rect = text->rectTransform();
        ASSERT_TRUE(rect && rect->laidOut()) << text->gameObject().name;
        EXPECT_GE(float(text->fontSize) * rect->screenScale().y, 14.0f)
            << page->name << "/" << text->gameObject().name << " at " << screen.x << " x " << screen.y;
      }
    }
    const engine::Transform* panelTransform =
        Page<UIClearingView>()->monoUI->ReStartBtn_But->transform().parent();
    const engine::RectTransform* panel =
        panelTransform ? panelTransform->gameObject().GetComponent<engine::RectTransform>() : nullptr;
    ASSERT_TRUE(panel);
    const engine::UiRect r = panel->screenRect();
    EXPECT_GE(r.min.x, 0.0f);
    EXPECT_GE(r.min.y, 0.0f);
    EXPECT_LE(r.max.x, screen.x);
    EXPECT_LE(r.max.y, screen.y) << "the result's panel fits at " << screen.x << " x " << screen.y;
  }
}

// The pops, the row, the pulse and the bar in steady frames: nothing allocated.
TEST_F(GamePagesTest, BattleFeedbackFramesAllocateNothing) {
  engine::SceneObject* cameraObject = rt->CreateObject("Main Camera");
  cameraObject->tag = "MainCamera";
  cameraObject->AddComponent<engine::Camera>();
  UIController::Instance().GameStart();
  ASSERT_GE(UntilLoaded(*Page<UIBattleView>()), 1);
  Frames(2);
  for (int n = 1; n <= 30; ++n) {
    UIController::Instance().SetUIScore(2 * n);
    UIController::Instance().SetUICombo(n);
    UIController::Instance().ShowScorePop(glm::vec3(0.0f, 1.0f, 6.0f));
  }
  UIController::Instance().SetUIBar(0.9f);
  UIController::Instance().ShowObstacleHit(2.0f, 1.0f);
  Frames(1);
  const uint64_t before = alloc_counter::OwnAllocations();
  Frames(60);
  EXPECT_EQ(alloc_counter::OwnAllocations() - before, 0u);
}

}  // namespace
