// The three setting buttons of the main page, played for real: the shipped package, a runtime with
// its own data folder, and taps and keys fed through the runtime's input source as autoplay feeds
// them. A tap on a button flips its setting and leaves the level unstarted; the rest of the page
// still starts it; the choice is read back by the next run, whose mix is then silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/register_all.h"
#include "engine/assets/resources.h"
#include "engine/audio/wav.h"
#include "engine/io/package.h"
#include "engine/log/trace.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ui/setting_toggle.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing_support;

constexpr int kMaxFrames = 600;

class Settings : public testing::Test {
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
    game::RegisterAll();
    observer_ = engine::Trace::AddObserver([this](std::string_view ev, const json& fields) {
      json e = fields.is_object() ? fields : json::object();
      e["ev"] = std::string(ev);
      events_.push_back(std::move(e));
    });
  }
  void TearDown() override {
    rt_.reset();
    engine::Trace::RemoveObserver(observer_);
  }

  // A new run of the game on the same data folder: the previous runtime (and its state) is gone.
  void Launch() {
    rt_.reset();
    events_.clear();
    input_ = std::make_unique<engine::ScriptedInput>();
    engine::RuntimeConfig config;
    config.packagePath = (*packageDir_ / "pkg").string();
    config.dataDir = data.string();
    rt_ = std::make_unique<engine::Runtime>(config);
    rt_->SetInputSource(input_.get());
    rt_->Service<engine::Resources>().LoadScene("main");
    ASSERT_TRUE(RunUntil([this] { return MainPageShown() && Toggle("Sound") && Toggle("Vibration") && Toggle("Music"); }))
        << "the main page with its three setting buttons did not show";
    rt_->RunFrame();  // laid out
  }

  bool RunUntil(const std::function<bool()>& done, int max = kMaxFrames) {
    for (int i = 0; i < max; ++i) {
      rt_->RunFrame();
      if (done()) return true;
    }
    return false;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) rt_->RunFrame();
  }

  int Count(const std::string& ev, const std::string& name = "") const {
    int n = 0;
    for (const json& e : events_)
      n += e["ev"] == ev && (name.empty() || e.value("name", std::string()) == name);
    return n;
  }
  // Whether the last page event of the main page says it shows.
  bool MainPageShown() const {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if ((*it)["ev"] == "page" && (*it)["name"] == "UIMainView") return (*it)["state"] == "shown";
    return false;
  }
  bool Started() const { return Count("publish", "GameStart") > 0; }

  game::SettingToggle* Toggle(const std::string& setting) const {
    for (game::SettingToggle* t : rt_->FindObjectsOfType<game::SettingToggle>())
      if (t->Setting == setting) return t;
    return nullptr;
  }
  engine::UiRect RectOf(const std::string& setting) const {
    const game::SettingToggle* toggle = Toggle(setting);
    const engine::RectTransform* rect = toggle ? toggle->GetComponent<engine::RectTransform>() : nullptr;
    EXPECT_TRUE(rect && rect->laidOut()) << setting;
    return rect ? rect->screenRect() : engine::UiRect{};
  }
  std::string Label(const std::string& setting) const {
    const game::SettingToggle* toggle = Toggle(setting);
    const engine::Text* label = toggle ? toggle->Label.Get() : nullptr;
    return label ? label->text : "";
  }
  int Pref(const std::string& key, int def = -1) { return rt_->Service<engine::Prefs>().GetInt(key, def); }
  int Setting(const std::string& key) { return Pref(key, 1); }  // as the game reads it: on unless stored off

  // A finger down and up again at `at` (screen pixels), then a few frames for what follows.
  void Tap(glm::vec2 at) {
    input_->PointerDown(rt_->frame() + 1, at);
    input_->PointerUp(rt_->frame() + 2, at);
    Frames(10);
  }
  void Key(engine::Key key) {
    input_->PressKey(rt_->frame() + 1, key);
    Frames(3);
  }

  fs::path data;
  std::unique_ptr<engine::Runtime> rt_;
  std::unique_ptr<engine::ScriptedInput> input_;
  std::vector<json> events_;
  static inline fs::path* packageDir_ = nullptr;

 private:
  int observer_ = 0;
};

TEST_F(Settings, ATapOnAToggleFlipsItsSettingAndDoesNotStartTheLevel) {
  Launch();
  ASSERT_EQ(Label("Sound"), "SOUND ON");
  ASSERT_EQ(Label("Vibration"), "BUZZ ON");
  ASSERT_EQ(Label("Music"), "MUSIC ON");
  const engine::UiRect sound = RectOf("Sound"), buzz = RectOf("Vibration"), music = RectOf("Music");
  // Centres and corners: the whole button is the button, not only its middle.
  struct Step {
    const char* what;
    glm::vec2 at;
    int sound, vibration, music;
  };
  const glm::vec2 inset{3.0f, 3.0f};
  const Step steps[] = {
      {"sound, centre", sound.center(), 0, 1, 1},
      {"vibration, centre", buzz.center(), 0, 0, 1},
      {"music, centre", music.center(), 0, 0, 0},
      {"sound, top-left corner", sound.min + inset, 1, 0, 0},
      {"vibration, bottom-right corner", buzz.max - inset, 1, 1, 0},
      {"music, top-left corner", music.min + inset, 1, 1, 1},
      {"sound, bottom-right corner", sound.max - inset, 0, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Tap(s.at);
    EXPECT_EQ(Setting("Sound"), s.sound);
    EXPECT_EQ(Setting("Vibration"), s.vibration);
    EXPECT_EQ(Setting("Music"), s.music);
    EXPECT_EQ(Label("Sound"), s.sound ? "SOUND ON" : "SOUND OFF");
    EXPECT_EQ(Label("Vibration"), s.vibration ? "BUZZ ON" : "BUZZ OFF");
    EXPECT_EQ(Label("Music"), s.music ? "MUSIC ON" : "MUSIC OFF");
    EXPECT_FALSE(Started()) << "a tap on a setting button started the level";
    EXPECT_TRUE(MainPageShown());
  }

  // The keys do the same at any time.
  Key(engine::Key::M);
  EXPECT_EQ(Pref("Sound"), 1);
  EXPECT_EQ(Label("Sound"), "SOUND ON");
  Key(engine::Key::V);
  EXPECT_EQ(Pref("Vibration"), 0);
  EXPECT_EQ(Label("Vibration"), "BUZZ OFF");
  Key(engine::Key::N);
  EXPECT_EQ(Pref("Music"), 0);
  EXPECT_EQ(Label("Music"), "MUSIC OFF");
  EXPECT_FALSE(Started());

  // The narrow gap between the two buttons is the page: it starts the level, and the settings
  // stay as they were.
  ASSERT_LT(sound.max.x + 2.0f, buzz.min.x) << "the buttons are expected side by side with a gap";
  Tap({(sound.max.x + buzz.min.x) * 0.5f, sound.center().y});
  EXPECT_TRUE(Started()) << "a tap on the page beside the buttons did not start the level";
  EXPECT_FALSE(MainPageShown());
  EXPECT_EQ(Pref("Sound"), 1);
  EXPECT_EQ(Pref("Vibration"), 0);
}

TEST_F(Settings, ATapAnywhereElseOnTheMainPageStartsTheLevel) {
  Launch();
  const glm::vec2 screen = rt_->input().screenSize;
  const engine::UiRect buzz = RectOf("Vibration");
  // The middle, the corners of the screen, and just below a button.
  const glm::vec2 places[] = {
      screen * 0.5f, {8.0f, 8.0f}, {screen.x - 8.0f, screen.y - 8.0f}, {buzz.center().x, buzz.max.y + 6.0f}};
  bool first = true;
  for (const glm::vec2& at : places) {
    SCOPED_TRACE(testing::Message() << "tap at " << at.x << ", " << at.y);
    if (!first) Launch();  // a level started: a new run for the next place
    first = false;
    Tap(at);
    EXPECT_TRUE(Started());
    EXPECT_EQ(Pref("Sound"), -1) << "untouched";
    EXPECT_EQ(Pref("Vibration"), -1) << "untouched";
    EXPECT_EQ(Pref("Music"), -1) << "untouched";
  }
}

TEST_F(Settings, TheChoiceSurvivesARestartAndSilencesTheMix) {
  Launch();
  Tap(RectOf("Sound").center());
  Key(engine::Key::V);
  Tap(RectOf("Music").center());
  ASSERT_EQ(Pref("Sound"), 0);
  ASSERT_EQ(Pref("Vibration"), 0);
  ASSERT_EQ(Pref("Music"), 0);
  // On disk at once, not only when the game ends: a killed game keeps the choice too.
  const json stored = ReadJson(data / "prefs.json");
  EXPECT_EQ(stored["Sound"], 0) << stored.dump();
  EXPECT_EQ(stored["Vibration"], 0) << stored.dump();
  EXPECT_EQ(stored["Music"], 0) << stored.dump();

  // The game again, on the same data folder: the buttons show what was chosen.
  Launch();
  EXPECT_EQ(Label("Sound"), "SOUND OFF");
  EXPECT_EQ(Label("Vibration"), "BUZZ OFF");
  EXPECT_EQ(Label("Music"), "MUSIC OFF");
  EXPECT_EQ(Pref("Sound"), 0);
  rt_.reset();

  // And the game binary on that folder plays a level without a sound in its mix, while it still
  // counts every sound it would have played.
  const fs::path dir = data.parent_path(), wav = dir / "run.wav", report = dir / "report.json";
  const int frames = LevelFrameBudget(fs::path(KESTRUM_SOURCE_DIR) / "assets", 1);
  const CommandResult r =
      RunCommand(std::string(KESTRUM_BIN) + " --headless --autoplay --frames " + std::to_string(frames) +
                 " --package " + (*packageDir_ / "pkg").string() + " --data-dir " + data.string() +
                 " --audio-out " + wav.string() + " --report " + report.string());
  ASSERT_EQ(r.status, 0) << r.output;
  const json rep = ReadJson(report);
  EXPECT_EQ(rep["levels_completed"], 1) << "level 1 did not finish within " << frames << " frames";
  EXPECT_GT(rep["sounds_played"].get<int>(), 20);
  std::string error;
  const auto mix =
      engine::ReadWav(engine::ReadFileBytes(wav.string()).value_or(std::vector<uint8_t>{}), &error);
  ASSERT_TRUE(mix) << error;
  ASSERT_EQ(mix->frames(), size_t(frames) * 800u);
  size_t loud = 0;
  for (float s : mix->samples) loud += s != 0.0f;
  EXPECT_EQ(loud, 0u) << "samples not silent in a run with \"Sound\" 0";
}

}  // namespace
