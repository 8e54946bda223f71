// Config assets and materials: the same bytes read through both loaders and into the records
// the game reads from config assets.
#include "game/register_all.h"
#include "engine/assets/material.h"
#include "engine/assets/resources.h"
#include "engine/scene/runtime.h"
#include "engine/serial/config_asset.h"
#include "fuzz/fuzz_support.h"
#include "game/level/entity_fruit_value.h"
#include "game/level/entity_level.h"

// Stores the same bytes under both file names, so one input exercises the material and the config
// reader. A LoadError is an accepted refusal; any other exception escapes and ends the run as a
// failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  game::RegisterAll();
  engine::Runtime rt;
  auto package = std::make_unique<fuzz::MemoryPackage>();
  package->files["resources/Fuzz.json"] = fuzz::Bytes(data, size);
  package->files["resources/Fuzz.mat.json"] = fuzz::Bytes(data, size);
  engine::Resources resources(std::move(package));
  try {
    (void)resources.LoadOrThrow("Fuzz", std::type_index(typeid(engine::Material)));
  } catch (const engine::LoadError&) {
  }
  // A separate try, so bytes refused as a material are still read as a config asset.
  try {
    auto asset = std::static_pointer_cast<engine::ConfigAsset>(
        resources.LoadOrThrow("Fuzz", std::type_index(typeid(engine::ConfigAsset))));
    if (asset) {
      // Caught here so that a refusal as fruit values does not skip the level read below, whose
      // own refusal goes to the outer catch.
      try {
        (void)asset->As<game::Entity_FruitValue>();
      } catch (const engine::LoadError&) {
      }
      (void)asset->As<game::Entity_Level>();
    }
  } catch (const engine::LoadError&) {
  }
  return 0;
}
