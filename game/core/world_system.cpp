#include "game/core/world_system.h"

#include <string>
#include <utility>

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/scene/runtime.h"
#include "game/core/game_sounds.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/core/world_hooks.h"

namespace game {
namespace {

void Run(const WorldHooks::Step& step) {
  if (step) step();
}

// Every step a library should have filled in. A registration that was missed (a library's
// Register...Components never called) would otherwise give a game that quietly does nothing.
void ReportUnfilledSteps(const WorldHooks& h) {
  const std::pair<const char*, bool> steps[] = {
      {"ShowMainUI", bool(h.ShowMainUI)},         {"LevelInit", bool(h.LevelInit)},
      {"PlayerInit", bool(h.PlayerInit)},         {"ParticleInit", bool(h.ParticleInit)},
      {"LevelGameStart", bool(h.LevelGameStart)}, {"UIGameStart", bool(h.UIGameStart)},
      {"UIEndGame", bool(h.UIEndGame)},           {"LevelPassLevel", bool(h.LevelPassLevel)},
      {"LevelResetGame", bool(h.LevelResetGame)}, {"UIReStartGame", bool(h.UIReStartGame)},
      {"SelectKnife", bool(h.SelectKnife)},       {"StartBundles", bool(h.StartBundles)},
  };
  for (const auto& [name, filled] : steps)
    if (!filled)
      engine::Log::Error(std::string("WorldSystem: no library filled in the step ") + name +
                         "; it is skipped (is that library's wiring registered?)");
}

}  // namespace

void WorldSystem::Awake() {
  PublishSubscribeSystem& bus = PublishSubscribeSystem::Instance();
  bus.AddListeners(NameManage::GameStart, MyAction<>(this, &WorldSystem::GameStart));
  bus.AddListeners(NameManage::ReStartGame, MyAction<>(this, &WorldSystem::ReStartGame));
  bus.AddListeners(NameManage::EndGame, MyAction<>(this, &WorldSystem::EndGame));
}

void WorldSystem::Start() {
  engine::DontDestroyOnLoad(&gameObject());
  WorldHooks& hooks = WorldHooks::Current();
  ReportUnfilledSteps(hooks);
  if (!hooks.StartBundles) {  // reported above; the rest of the game can still start
    GameInit();
    return;
  }
  engine::Handle<WorldSystem> self(this);
  hooks.StartBundles([self] {
    if (WorldSystem* world = self.Get()) world->GameInit();
  });
}

void WorldSystem::Update() {
  WorldHooks& hooks = WorldHooks::Current();
  if (engine::Input::GetKeyDown(engine::Key::A) && hooks.SelectKnife) hooks.SelectKnife("2");
  if (engine::Input::GetKeyDown(engine::Key::S) && hooks.SelectKnife) hooks.SelectKnife("1");
  if (engine::Input::GetKeyDown(engine::Key::Space)) IsStart = true;
  if (engine::Input::GetKeyDown(engine::Key::M)) GameSounds::ToggleSound();
  if (engine::Input::GetKeyDown(engine::Key::V)) GameSounds::ToggleVibration();
  if (engine::Input::GetKeyDown(engine::Key::N)) GameSounds::ToggleMusic();
}

void WorldSystem::GameInit() {
  GameSounds::Init();
  // Each step on its own: one that fails is logged and the others still run, so a level that
  // cannot be laid out does not also leave the game without its knife or its particles.
  const WorldHooks& hooks = WorldHooks::Current();
  engine::Runtime& rt = engine::Runtime::Current();
  const std::pair<const char*, const WorldHooks::Step*> steps[] = {{"GameInit: ShowMainUI", &hooks.ShowMainUI},
                                                                   {"GameInit: LevelInit", &hooks.LevelInit},
                                                                   {"GameInit: PlayerInit", &hooks.PlayerInit},
                                                                   {"GameInit: ParticleInit", &hooks.ParticleInit}};
  for (const auto& [name, step] : steps) rt.Guarded(name, [step = step] { Run(*step); });
}

void WorldSystem::GameStart() {
  IsStart = true;
  const WorldHooks& hooks = WorldHooks::Current();
  Run(hooks.LevelGameStart);
  Run(hooks.UIGameStart);
}

void WorldSystem::EndGame() {
  IsStart = false;
  GameSounds::LevelComplete();
  const WorldHooks& hooks = WorldHooks::Current();
  Run(hooks.UIEndGame);
  Run(hooks.LevelPassLevel);
}

void WorldSystem::ReStartGame() {
  IsStart = false;
  const WorldHooks& hooks = WorldHooks::Current();
  Run(hooks.LevelResetGame);
  Run(hooks.UIReStartGame);
}

}  // namespace game
