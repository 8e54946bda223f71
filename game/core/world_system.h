#pragma once
// The world driver: a component of the first scene. It subscribes to the three lifecycle events
// when created, starts the game before its first frame, routes "GameStart", "ReStartGame" and
// "EndGame" to the controllers (through WorldHooks) and holds the knife's started flag.
#include "engine/serial/registry.h"
#include "game/core/component_singleton.h"

namespace game {

class WorldSystem final : public ComponentSingleton<WorldSystem> {
 public:
  // True while the knife may chop; the level's own started flag (which moves the track) is
  // separate and differs after a restart.
  bool IsStart = false;

  static void Describe(engine::TypeBuilder<WorldSystem>& t) { t.Field("IsStart", &WorldSystem::IsStart); }

  // The game initialisation: main page, level, knife, juice particles.
  void GameInit();

  // Bus listeners.
  void GameStart();
  void ReStartGame();
  void EndGame();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
};

}  // namespace game
