// The game's pages as shipped (the templates in assets/, packed by the bundle step) and the UI
// controller: payloads of "BattleScore", "BattleBar" and "ResultInit", the restart button, the
// touch area, and the page switches of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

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
  EXPECT_EQ(ui->root_titleWin_Tex->text, "LEVEL\nCOMPLETE");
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

}  // namespace
