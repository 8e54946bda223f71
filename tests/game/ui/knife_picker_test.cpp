// The knives to earn and the main page's knife picker, played for real: the shipped package, a
// runtime with its own data folder, taps fed through the runtime's input as autoplay feeds them.
// A knife is the player's once the score keeper's running total reaches its price; a tap on the
// picker never starts the level; the choice is kept and comes back after a restart, also after
// the total was earned by playing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/register_all.h"
#include "engine/assets/resources.h"
#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/actors/knife_catalogue.h"
#include "game/actors/knife_picker.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/level/level_score_controller.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing_support;

// Every test gets its own data folder, and one packed package serves the whole suite. The tests
// see the game through three windows: trace events copied into `events_`, warnings copied into
// `warnings_`, and the live components of the current runtime. `rt_` is declared before `input_`,
// so plain member destruction would end the input source first; that is why TearDown resets the
// runtime itself.
class KnifePicking : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    packageDir_ = new fs::path(TempDir());
    const CommandResult pack =
        PackAssets(KESTRUM_PACK, fs::path(KESTRUM_SOURCE_DIR) / "assets", *packageDir_ / "pkg", " --folder");
    ASSERT_EQ(pack.status, 0) << pack.output;
  }
  static void TearDownTestSuite() {
    delete packageDir_;
    packageDir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(packageDir_);
    data = TempDir() / "data";
    fs::create_directories(data);
    game::RegisterAll();
    // Trace fields that are not an object are replaced by an empty one, so that "ev" can be stored
    // beside them and the searches below can index any event.
    observer_ = engine::Trace::AddObserver([this](std::string_view ev, const json& fields) {
      json e = fields.is_object() ? fields : json::object();
      e["ev"] = std::string(ev);
      events_.push_back(std::move(e));
    });
    sink_ = engine::Log::AddSink([this](const engine::LogRecord& r) {
      if (r.level == engine::LogLevel::Warning) warnings_.push_back(std::string(r.message));
    });
  }
  void TearDown() override {
    // The runtime ends while the observer and the sink are still registered and `input_` is still
    // alive, because it may trace, log or read input on its way out.
    rt_.reset();
    engine::Trace::RemoveObserver(observer_);
    engine::Log::RemoveSink(sink_);
  }

  // The stream is a temporary, so the file is closed at the end of this statement and is complete
  // before Launch reads it.
  void StorePrefs(const std::string& prefs) { std::ofstream(data / "prefs.json") << prefs; }

  // A new run of the game on the same data folder.
  void Launch() {
    // The old runtime goes before the list is cleared and the input source is replaced: events
    // from its shutdown do not count for the new run, and it never holds a pointer to a destroyed
    // source.
    rt_.reset();
    events_.clear();
    input_ = std::make_unique<engine::ScriptedInput>();
    engine::RuntimeConfig config;
    config.packagePath = (*packageDir_ / "pkg").string();
    config.dataDir = data.string();
    rt_ = std::make_unique<engine::Runtime>(config);
    rt_->SetInputSource(input_.get());
    rt_->Service<engine::Resources>().LoadScene("main");
    // Loading takes an unknown number of frames, so this polls, with 600 frames as the limit. The
    // assertion below then tells a timeout from success.
    for (int i = 0; i < 600 && !(MainPageShown() && Picker()); ++i) rt_->RunFrame();
    ASSERT_TRUE(MainPageShown() && Picker()) << "the main page with its knife picker did not show";
    rt_->RunFrame();  // laid out
  }
  bool MainPageShown() const {
    // Searched from the newest event back, so the last change of UIMainView decides. With no such
    // event yet, the page counts as not shown.
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if ((*it)["ev"] == "page" && (*it)["name"] == "UIMainView") return (*it)["state"] == "shown";
    return false;
  }
  // True from the first GameStart until Launch clears the events. After a level has been started,
  // it cannot tell whether a second one was.
  bool Started() const {
    for (const json& e : events_)
      if (e["ev"] == "publish" && e["name"] == "GameStart") return true;
    return false;
  }
  game::KnifePicker* Picker() const {
    const auto pickers = rt_->FindObjectsOfType<game::KnifePicker>();
    return pickers.empty() ? nullptr : pickers.front();
  }
  template <class C>
  static engine::UiRect RectOf(const C* c) {
    // A null component fails the expectation and gives an empty rectangle, so the test reports the
    // fault and carries on instead of crashing.
    const engine::RectTransform* rect = c ? c->template GetComponent<engine::RectTransform>() : nullptr;
    EXPECT_TRUE(rect && rect->laidOut());
    return rect ? rect->screenRect() : engine::UiRect{};
  }
  std::string Title() const { return Picker()->Title.Get() ? Picker()->Title->text : ""; }
  std::string Price() const { return Picker()->Price.Get() ? Picker()->Price->text : ""; }
  std::string Shown() const {
    const game::Player* p = game::PlayerController::Instance().GetPlayer();
    return p ? p->ShownKnife() : "";
  }
  // The default of -1 tells a key that was never stored apart from a real knife number.
  int Pref(const std::string& key, int def = -1) { return rt_->Service<engine::Prefs>().GetInt(key, def); }
  void Tap(glm::vec2 at) {
    // Press and release fall on two successive frames, both still ahead when they are queued. Six
    // frames then run, which leaves a few after the release for the game to react.
    input_->PointerDown(rt_->frame() + 1, at);
    input_->PointerUp(rt_->frame() + 2, at);
    for (int i = 0; i < 6; ++i) rt_->RunFrame();
  }
  void TapNext() { Tap(RectOf(Picker()->Next.Get()).center()); }
  void TapPrevious() { Tap(RectOf(Picker()->Previous.Get()).center()); }

  fs::path data;
  std::unique_ptr<engine::Runtime> rt_;
  std::unique_ptr<engine::ScriptedInput> input_;
  std::vector<json> events_;
  std::vector<std::string> warnings_;
  static inline fs::path* packageDir_ = nullptr;

 private:
  int observer_ = 0, sink_ = 0;
};

TEST_F(KnifePicking, AKnifeIsThePlayersOnceTheRunningTotalReachesItsPrice) {
  const auto knives = game::KnifeCatalogue::All();
  ASSERT_EQ(knives.size(), 6u);
  const int32_t prices[] = {0, 500, 1500, 4000, 8000, 15000};
  for (size_t k = 0; k < knives.size(); ++k) {
    EXPECT_EQ(knives[k].model, std::to_string(k + 1));
    EXPECT_EQ(knives[k].price, prices[k]);
  }
  // No stored total (the score keeper reads 1), just below and at prices, and past the last.
  for (const int total : {-1, 499, 500, 1499, 4000, 14999, 15000, 99999}) {
    SCOPED_TRACE(testing::Message() << "running total " << total);
    // Emptying the folder drops the "Knife" choice stored in the round before, so every total
    // starts without a choice.
    fs::remove_all(data);
    fs::create_directories(data);
    if (total >= 0) StorePrefs(R"({"TotalScore": )" + std::to_string(total) + "}");
    Launch();
    EXPECT_EQ(Shown(), "1") << "the game starts with knife 1";
    EXPECT_EQ(Title(), "CLEAVER");
    EXPECT_EQ(Price(), "FREE");
    // With nothing stored, Pref("Knife", 1) gives 1, so the expected choice starts there too.
    int stored = 1;
    // `k` runs one past the last index and is wrapped: with six knives, k = 6 gives index 0, which
    // is knife 1 again.
    for (size_t k = 1; k <= knives.size(); ++k) {  // round the whole ring and back to knife 1
      TapNext();
      const game::KnifeInfo& knife = knives[k % knives.size()];
      SCOPED_TRACE(knife.title);
      // The -1 round stores no total, and max(-1, 1) gives the 1 that the score keeper reads. The
      // comparison includes the price itself: 499 leaves the 500 knife locked, 500 unlocks it.
      const bool mine = std::max(total, 1) >= knife.price;
      EXPECT_EQ(Shown(), std::string(knife.model)) << "the knife itself shows what is picked";
      EXPECT_EQ(Title(), std::string(knife.title));
      // rfind with position 0 can match at the start alone, so this asks whether the text begins
      // with LOCKED, and expects that exactly when the knife is not owned.
      EXPECT_EQ(Price().rfind("LOCKED", 0) == 0, !mine) << Price();
      // At a total of 1,499 the choice becomes 2, stays 2 while knives 3 to 6 pass by locked, and
      // returns to 1 when the ring closes.
      if (mine) stored = int(k % knives.size()) + 1;
      EXPECT_EQ(Pref("Knife", 1), stored) << "only a knife the player has becomes the choice";
    }
    EXPECT_FALSE(Started());
  }
}

TEST_F(KnifePicking, ATapOnThePickerNeverStartsTheLevel) {
  // 20,000 is above the highest price, 15,000, so every arrow tap moves the stored choice and the
  // final check on "Knife" can count them.
  StorePrefs(R"({"TotalScore": 20000})");
  Launch();
  const engine::UiRect picker = RectOf(Picker()), next = RectOf(Picker()->Next.Get()),
                       previous = RectOf(Picker()->Previous.Get());
  const glm::vec2 inset{4.0f, 4.0f};
  // Arrows, their corners, the name between them, the panel's own corners and edges.
  const glm::vec2 places[] = {next.center(),        previous.center(),
                              next.max - inset,     previous.min + inset,
                              picker.center(),      picker.min + inset,
                              picker.max - inset,   {picker.center().x, picker.min.y + 3.0f},
                              {(previous.max.x + picker.center().x) * 0.5f, picker.center().y}};
  for (const glm::vec2& at : places) {
    SCOPED_TRACE(testing::Message() << "tap at " << at.x << ", " << at.y);
    Tap(at);
    EXPECT_FALSE(Started()) << "a tap on the picker started the level";
    EXPECT_TRUE(MainPageShown());
  }
  // Four of the nine places lie on arrows, and their order takes the choice 1, 2, 1, 2, 1. A tap
  // elsewhere on the panel that changed the knife would break this sum.
  EXPECT_EQ(Pref("Knife"), 1) << "next, previous, next, previous: back to knife 1";
  // Just outside the panel the page starts the level as before.
  Tap({picker.center().x, picker.max.y + 8.0f});
  EXPECT_TRUE(Started());
}

TEST_F(KnifePicking, TheChoiceSurvivesARestartAndALockedKnifeIsOnlyShown) {
  StorePrefs(R"({"TotalScore": 2000})");
  Launch();
  TapNext();
  TapNext();
  ASSERT_EQ(Shown(), "3");
  ASSERT_EQ(Pref("Knife"), 3);
  EXPECT_EQ(ReadJson(data / "prefs.json")["Knife"], 3) << "on disk at once";
  // The knife on show and the stored choice part ways here: 4 is shown while "Knife" stays at 3.
  TapNext();  // the katana: 4,000, not yet the player's
  EXPECT_EQ(Shown(), "4");
  EXPECT_EQ(Price(), "LOCKED  2,000 / 4,000");
  EXPECT_EQ(Pref("Knife"), 3);
  // Starting the level puts the chosen knife back in the hand.
  Tap(rt_->input().screenSize * 0.5f);
  ASSERT_TRUE(Started());
  EXPECT_EQ(Shown(), "3");

  Launch();
  EXPECT_EQ(Shown(), "3") << "the choice after a restart";
  EXPECT_EQ(Title(), "SANTOKU");
  TapPrevious();
  EXPECT_EQ(Shown(), "2");
  EXPECT_EQ(Pref("Knife"), 2);
  // The game closed while a locked knife is on show: the next run has the choice.
  TapNext();
  // The first step, from 2 to 3, lands on an owned knife and stores it; this second one shows the
  // locked knife 4. The next run therefore gives 3, not the 2 chosen before.
  TapNext();
  ASSERT_EQ(Shown(), "4");
  Launch();
  EXPECT_EQ(Shown(), "3");
}

TEST_F(KnifePicking, AKnifeUnlockedByTheLevelJustPlayedIsTakenAndCalledNew) {
  StorePrefs(R"({"TotalScore": 1400, "Knife": 2})");
  Launch();
  EXPECT_EQ(Shown(), "2");
  EXPECT_EQ(Price(), "500 POINTS") << "nothing new at start-up";
  // A level: the page goes, points come in past the santoku's 1,500, the page comes back.
  Tap(rt_->input().screenSize * 0.5f);
  ASSERT_TRUE(Started());
  // Setting the score and publishing the restart by hand stands in for playing the level, so the
  // result does not depend on how a level goes.
  game::LevelScoreController::Instance().SetCurScore(1620);
  game::PublishSubscribeSystem::Instance().Publish(game::NameManage::ReStartGame);
  for (int i = 0; i < 30 && !MainPageShown(); ++i) rt_->RunFrame();
  ASSERT_TRUE(MainPageShown());
  // One more frame after the page is reported as shown, as in Launch, before the picker is read.
  rt_->RunFrame();
  EXPECT_EQ(Shown(), "3");
  EXPECT_EQ(Title(), "SANTOKU");
  EXPECT_EQ(Price(), "NEW!  1,500 POINTS");
  EXPECT_EQ(Pref("Knife"), 3) << "taken as the choice";
  // Stepping away and back: no longer new; the next level without a new price changes nothing.
  TapPrevious();
  TapNext();
  EXPECT_EQ(Price(), "1,500 POINTS");
  Tap(rt_->input().screenSize * 0.5f);
  game::LevelScoreController::Instance().SetCurScore(1900);
  game::PublishSubscribeSystem::Instance().Publish(game::NameManage::ReStartGame);
  for (int i = 0; i < 30 && !MainPageShown(); ++i) rt_->RunFrame();
  rt_->RunFrame();
  EXPECT_EQ(Shown(), "3");
  EXPECT_EQ(Price(), "1,500 POINTS");
}

// Knife 1 is a fallback for display: the stored number must stay untouched. Numbers outside 1 to 6
// also log a warning, while a real knife that is still locked, here one point short of 15,000,
// does not.
TEST_F(KnifePicking, AStoredKnifeThatIsNoneOrNotYetEarnedGivesKnifeOneAndStaysStored) {
  struct Case {
    const char* prefs;
    int stored;
    bool warns;
  };
  const Case cases[] = {
      {R"({"Knife": 99, "TotalScore": 20000})", 99, true},
      {R"({"Knife": 0, "TotalScore": 20000})", 0, true},
      {R"({"Knife": -3})", -3, true},
      {R"({"Knife": 6, "TotalScore": 14999})", 6, false},  // locked: not the player's yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefs);
    StorePrefs(c.prefs);
    // The sink gathers warnings for the whole test and Launch clears the events alone, so without
    // this a warning from one case would count for the next.
    warnings_.clear();
    Launch();
    EXPECT_EQ(Shown(), "1");
    EXPECT_EQ(Pref("Knife"), c.stored) << "nothing stored is lost";
    bool warned = false;
    for (const std::string& w : warnings_) warned |= w.find("\"Knife\"") != std::string::npos;
    EXPECT_EQ(warned, c.warns);
  }
}

TEST_F(KnifePicking, PointsEarnedByPlayingUnlockTheNextKnifeForTheNextRun) {
  // One point short of the 500 price, so any score from the level is enough to unlock knife 2,
  // which is stored as the choice but still locked.
  StorePrefs(R"({"TotalScore": 499, "Knife": 2})");
  // The report is written beside the data folder, not in it.
  const fs::path report = data.parent_path() / "report.json";
  const CommandResult r = RunCommand(std::string(KESTRUM_BIN) + " --headless --autoplay --levels 1 --package " +
                                     (*packageDir_ / "pkg").string() + " --data-dir " + data.string() +
                                     " --report " + report.string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(ReadJson(report)["knife"].is_string()) << "the report names the knife in use";
  ASSERT_GE(ReadJson(data / "prefs.json")["TotalScore"].get<int>(), 500);

  Launch();
  EXPECT_EQ(Shown(), "2") << "earned now, and still the stored choice";
  EXPECT_EQ(Title(), "CHEF'S KNIFE");
  EXPECT_EQ(Price(), "500 POINTS");
  // The runtime in this process is closed before the game binary opens the same data folder.
  rt_.reset();
  const CommandResult again = RunCommand(std::string(KESTRUM_BIN) + " --headless --frames 30 --package " +
                                         (*packageDir_ / "pkg").string() + " --data-dir " + data.string() +
                                         " --report " + report.string());
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(ReadJson(report)["knife"], "2");
}

}  // namespace
