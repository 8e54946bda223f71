#pragma once
// Where the controllers plug into the world driver. WorldSystem calls these steps in the game's
// fixed order; each controller library fills its own, so the world driver needs none of them to
// build. A step still empty when the world driver starts is logged as an error, then skipped.
//
// A library adds its wiring once, from its RegisterXxxComponents():
//
//   game::WorldHooks::AddWiring("level", [](game::WorldHooks& h) {
//     h.LevelInit = [] { LevelController::Instance().Init(); };
//     h.LevelGameStart = [] { LevelController::Instance().GameStart(); };
//     h.LevelPassLevel = [] { LevelController::Instance().PassLevel(); };
//     h.LevelResetGame = [] { LevelController::Instance().ResetGame(); };
//   });
//
// Every runtime gets its own hooks, filled by all wirings added so far (a wiring added later is
// applied to the current runtime's hooks at once), so a test may replace a step on its runtime.
#include <functional>
#include <string>

namespace game {

struct WorldHooks {
  using Step = std::function<void()>;

  // GameInit, in this order.
  Step ShowMainUI;    // UIController: show the main page
  Step LevelInit;     // LevelController.Init: tables, current level, slots, first track objects
  Step PlayerInit;    // PlayerController.Init: the knife
  Step ParticleInit;  // ParticleController.Init: the juice particle anchor

  // "GameStart", after IsStart := true, in this order.
  Step LevelGameStart;  // LevelController.GameStart
  Step UIGameStart;     // UIController.GameStart
  // "EndGame", after IsStart := false, in this order.
  Step UIEndGame;       // UIController.EndGame (publishes "ResultInit")
  Step LevelPassLevel;  // LevelController.PassLevel
  // "ReStartGame", after IsStart := false, in this order.
  Step LevelResetGame;  // LevelController.ResetGame
  Step UIReStartGame;   // UIController.ReStartGame

  // Debug keys A ("2") and S ("1"): PlayerController.SelectKnife.
  std::function<void(const std::string& model)> SelectKnife;

  // Before the first frame: the bundle manager's Init, given GameInit as its completion action
  // (to be run exactly once, when the manager is ready). While empty (an error), GameInit runs
  // at once.
  std::function<void(Step gameInit)> StartBundles;

  WorldHooks();  // applies every wiring added so far

  // The current runtime's hooks.
  static WorldHooks& Current();
  // Adds a library's wiring; a second wiring under the same name is ignored.
  static void AddWiring(std::string name, std::function<void(WorldHooks&)> wire);
};

}  // namespace game
