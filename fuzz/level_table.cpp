// The level table: the content check, then every row expanded the way the track reads it.
#include "game/register_all.h"
#include "engine/assets/resources.h"
#include "engine/scene/runtime.h"
#include "engine/serial/config_asset.h"
#include "fuzz/fuzz_support.h"
#include "game/core/load_path_manager.h"
#include "game/level/entity_level.h"
#include "game/level/level_config_controller.h"
#include "game/level/level_tables_check.h"

namespace {
// The fixed partner of the fuzzed level table: one fruit row, so that only the level bytes vary
// between runs. It is copied without the string's closing null, which is not part of the JSON.
const char kFruit[] = R"({"param": [{"Type": 0, "FruitName": "Apple", "FruitID": 1, "Score": "2"}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  game::RegisterAll();
  engine::Runtime rt;
  auto package = std::make_unique<fuzz::MemoryPackage>();
  // Built from the same path constants the game uses, so the entries sit where a lookup by those
  // constants finds them.
  const std::string levels = "resources/" + std::string(game::LoadPathManager::Entity_Level) + ".json";
  const std::string fruit = "resources/" + std::string(game::LoadPathManager::Entity_FruitValue) + ".json";
  package->files[levels] = fuzz::Bytes(data, size);
  package->files[fruit] = std::vector<uint8_t>(kFruit, kFruit + sizeof kFruit - 1);
  engine::Resources resources(std::move(package));
  // Malformed or inconsistent tables stop here. Past this point nothing is caught, so a LoadError
  // from a table the check accepted fails the run.
  if (!game::CheckLevelTables(resources).errors.empty()) return 0;
  // A table the check passed expands without a failure.
  auto asset = std::static_pointer_cast<engine::ConfigAsset>(
      resources.LoadOrThrow(game::LoadPathManager::Entity_Level, std::type_index(typeid(engine::ConfigAsset))));
  const game::LevelConfigController& controller = game::LevelConfigController::Instance();
  for (const auto& row : asset->As<game::Entity_Level>()->param) {
    const auto slots = controller.LoadConfigList(row);
    // Both bounds are allowed values; a slot count outside them traps.
    if (slots.size() < game::kMinLevelSlots || slots.size() > game::kMaxLevelSlots) __builtin_trap();
  }
  return 0;
}
