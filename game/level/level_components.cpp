#include "game/level/level_components.h"

#include "engine/serial/registry.h"
#include "game/actors/track_layers.h"
#include "game/core/world_hooks.h"
#include "game/level/entity_fruit_value.h"
#include "game/level/entity_level.h"
#include "game/level/level_controller.h"

namespace game {

void RegisterLevelComponents() {
  engine::ComponentRegistry& registry = engine::ComponentRegistry::Global();
  registry.RegisterRecord<Entity_Level>("Entity_Level");
  registry.RegisterRecord<Entity_FruitValue>("Entity_FruitValue");

  WorldHooks::AddWiring("level", [](WorldHooks& h) {
    h.LevelInit = [] {
      // Before the first track object is laid out, so no step ever sees the default matrix
      // between the knife and the track.
      TrackLayers::Configure();
      LevelController::Instance().Init();
    };
    h.LevelGameStart = [] { LevelController::Instance().GameStart(); };
    h.LevelPassLevel = [] { LevelController::Instance().PassLevel(); };
    h.LevelResetGame = [] { LevelController::Instance().ResetGame(); };
  });
}

}  // namespace game
