#pragma once
// A running game for tests: a package made of the repository's content (scene, templates,
// meshes) with a level table of the test's own, a fresh runtime with its own data folder, real
// physics and scripted input. Tests wait for events (trace events, bus publications), never for
// absolute frame numbers.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input/input.h"
#include "engine/scene/runtime.h"

namespace game {
class LevelModule;
class Player;
}  // namespace game

namespace game_testing {

struct LevelRow {
  int level = 1;
  int length = 10;                   // LevelLength: the target score
  std::vector<std::string> entries;  // FruitTypesNew
  double speed = 12;                 // Speed, written only when not the default
};

// {"param": [...]} for the rows.
std::string LevelTable(const std::vector<LevelRow>& rows);
// One level of `count` slots of type id `typeId`.
LevelRow Uniform(int typeId, int count, int length = 10);

// A package folder: the repository's assets with the given tables over the shipped ones.
std::filesystem::path MakePackage(const std::filesystem::path& dir, const std::string& levelTable,
                                  const std::string& fruitTable = "");

class GameFixture {
 public:
  explicit GameFixture(const std::vector<LevelRow>& rows = {Uniform(1, 30)});
  ~GameFixture();

  // A runtime on the package, the main scene loaded. The game initialises some frames later,
  // once the bundle manager is ready.
  void Start();
  // Start, then frames until the game has initialised (the level laid out, the knife made) and one
  // more, in which the objects made there have started.
  void StartGame();
  void Frames(int n);
  // Runs frames until `done` holds (checked after each frame); false if it did not within `max`.
  bool RunUntil(const std::function<bool()>& done, int max = 3000);
  // Runs until the trace carries an event `ev` (with `name` for "publish") beyond those seen so far.
  bool RunUntilEvent(const std::string& ev, const std::string& name = "", int max = 3000);

  void Publish(std::string_view name);
  void HoldPointer();
  void ReleasePointer();

  game::LevelModule& track();
  game::Player* knife();
  int Pref(const std::string& key, int def);

  // Trace events seen so far, in order; Count() counts those of kind `ev` (and `name` for "publish").
  const std::vector<nlohmann::json>& events() const { return events_; }
  int Count(const std::string& ev, const std::string& name = "") const;
  std::vector<nlohmann::json> Events(const std::string& ev, const std::string& name = "") const;

  engine::Runtime& rt() { return *rt_; }
  engine::ScriptedInput input;
  std::filesystem::path dir, package, data;
  double fps = 60.0;  // the fixed clock's rate; set before Start

 private:
  std::unique_ptr<engine::Runtime> rt_;
  std::vector<nlohmann::json> events_;
  int observer_ = 0;
};

}  // namespace game_testing
