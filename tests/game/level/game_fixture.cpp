/*
 * Builds a package in a temporary folder, runs the game on it frame by frame and keeps what it
 * traces as JSON. The constructor writes the files and hooks the trace, so events are caught from
 * before the runtime exists. Start then makes the runtime, and StartGame goes on until the knife
 * is there. Waiting steps the runtime and looks at game state or at the recorded events after each
 * frame. Calls that touch the runtime need Start first; the event queries do not.
 */
#include "tests/game/level/game_fixture.h"

#include <fstream>

#include <gtest/gtest.h>

#include "game/register_all.h"
#include "engine/assets/resources.h"
#include "engine/log/trace.h"
#include "engine/prefs/prefs.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
#include "game/core/publish_subscribe_system.h"
#include "game/level/level_controller.h"
#include "tests/support/test_support.h"

namespace game_testing {
namespace fs = std::filesystem;

std::string LevelTable(const std::vector<LevelRow>& rows) {
  nlohmann::json param = nlohmann::json::array();
  for (const LevelRow& r : rows) {
    nlohmann::json row = {{"Level", r.level},
                          {"FruitTypes", nlohmann::json::array()},
                          {"LevelLength", r.length},
                          {"ObstacleCount", 0},
                          {"FruitTypesNew", r.entries}};
    if (r.speed != 12) row["Speed"] = r.speed;
    param.push_back(row);
  }
  return nlohmann::json{{"param", param}}.dump();
}

LevelRow Uniform(int typeId, int count, int length) {
  // Uniform(1, 30) gives level 1 with the single entry "1:30".
  return LevelRow{1, length, {std::to_string(typeId) + ":" + std::to_string(count)}};
}

fs::path MakePackage(const fs::path& where, const std::string& levelTable, const std::string& fruitTable) {
  const fs::path source = fs::path(KESTRUM_SOURCE_DIR) / "assets";
  const fs::path pkg = where / "pkg";
  fs::create_directories(pkg);
  // The copy comes before the tables are written, or it would put the shipped ones back over them.
  fs::copy(source, pkg, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ofstream(pkg / "resources/ConfigAsset/LevelValue.json", std::ios::trunc) << levelTable;
  // An empty fruit table keeps the shipped copy.
  if (!fruitTable.empty())
    std::ofstream(pkg / "resources/ConfigAsset/FruitValue.json", std::ios::trunc) << fruitTable;
  return pkg;
}

GameFixture::GameFixture(const std::vector<LevelRow>& rows) {
  dir = testing_support::TempDir();
  package = MakePackage(dir, LevelTable(rows));
  data = dir / "data";
  game::RegisterAll();
  observer_ = engine::Trace::AddObserver([this](std::string_view ev, const nlohmann::json& fields) {
    // Fields that are not an object become an empty one, so that "ev" can be set and the queries
    // can rely on it.
    nlohmann::json e = fields.is_object() ? fields : nlohmann::json::object();
    e["ev"] = std::string(ev);
    events_.push_back(std::move(e));
  });
}

GameFixture::~GameFixture() {
  // The runtime goes first, so what it traces while shutting down is still recorded. The observer
  // must go too, since it holds this object.
  rt_.reset();
  engine::Trace::RemoveObserver(observer_);
}

void GameFixture::Start() {
  engine::RuntimeConfig config;
  // The folders and the rate are read here: a test that shares another run's data sets `data`
  // before this call.
  config.packagePath = package.string();
  config.dataDir = data.string();
  config.fixedFps = fps;
  rt_ = std::make_unique<engine::Runtime>(config);
  rt_->SetInputSource(&input);
  rt_->Service<engine::Resources>().LoadScene("main");
}

void GameFixture::StartGame() {
  Start();
  // The failure is noted without ending the test, so knife() can still be null afterwards.
  if (!RunUntil([this] { return knife() != nullptr; }, 600)) ADD_FAILURE() << "the game did not initialise";
  Frames(1);
}

void GameFixture::Frames(int n) {
  testing_support::RunFrames(*rt_, n);
}

bool GameFixture::RunUntil(const std::function<bool()>& done, int max) {
  // The condition is not looked at before the first frame, so one that already holds still costs a
  // frame.
  for (int i = 0; i < max; ++i) {
    rt_->RunFrame();
    if (done()) return true;
  }
  return false;
}

bool GameFixture::RunUntilEvent(const std::string& ev, const std::string& name, int max) {
  // Events recorded before the call do not end the wait: with two already seen, the third does.
  const int before = Count(ev, name);
  return RunUntil([&] { return Count(ev, name) > before; }, max);
}

void GameFixture::Publish(std::string_view name) {
  game::PublishSubscribeSystem::Instance().Publish(name);
}

void GameFixture::HoldPointer() {
  input.PointerDown(rt_->frame() + 1, {360, 640});
}
void GameFixture::ReleasePointer() {
  input.PointerUp(rt_->frame() + 1, {360, 640});
}

game::LevelModule& GameFixture::track() {
  return game::LevelController::Instance().levelModule;
}
game::Player* GameFixture::knife() {
  return game::PlayerController::Instance().GetPlayer();
}
int GameFixture::Pref(const std::string& key, int def) {
  return rt_->Service<engine::Prefs>().GetInt(key, def);
}

int GameFixture::Count(const std::string& ev, const std::string& name) const {
  return static_cast<int>(Events(ev, name).size());
}

// Returns copies, which stay valid while later frames add events. An event without a name matches
// only an empty `name`.
std::vector<nlohmann::json> GameFixture::Events(const std::string& ev, const std::string& name) const {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& e : events_)
    if (e["ev"] == ev && (name.empty() || e.value("name", std::string()) == name)) out.push_back(e);
  return out;
}

}  // namespace game_testing
