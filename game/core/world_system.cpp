#include "game/core/world_system.h"

#include "engine/input/input.h"
#include "game/core/game_sounds.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/core/world_hooks.h"

namespace game {
namespace {

void Run(const WorldHooks::Step& step) {
  if (step) step();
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
  if (!hooks.StartBundles) {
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
}

void WorldSystem::GameInit() {
  GameSounds::Init();
  const WorldHooks& hooks = WorldHooks::Current();
  Run(hooks.ShowMainUI);
  Run(hooks.LevelInit);
  Run(hooks.PlayerInit);
  Run(hooks.ParticleInit);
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
