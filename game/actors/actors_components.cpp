/*
 * Ties the actor component classes to string names in the global component registry and adds one
 * wiring callback that fills three WorldHooks slots. The hooks forward to the PlayerController and
 * ParticleController singletons, so a caller holding a WorldHooks can set up the knife and the
 * particles without including either controller's header.
 */
#include "game/actors/actors_components.h"

#include "engine/serial/registry.h"
#include "game/actors/camera_shake.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_base.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/enemy_obstacle.h"
#include "game/actors/finish_enemy.h"
#include "game/actors/confetti.h"
#include "game/actors/juice_stains.h"
#include "game/actors/knife_picker.h"
#include "game/actors/track_look.h"
#include "game/actors/particle_base.h"
#include "game/actors/particle_controller.h"
#include "game/actors/player.h"
#include "game/actors/player_component.h"
#include "game/actors/player_controller.h"
#include "game/core/world_hooks.h"

namespace game {

void RegisterActorsComponents() {
  engine::ComponentRegistry& registry = engine::ComponentRegistry::Global();
  registry.Register<EnemyBase>("EnemyBase");
  registry.Register<Enemy>("Enemy");
  registry.Register<EnemyCollision>("EnemyCollision");
  registry.Register<EnemyObstacle>("EnemyObstacle");
  registry.Register<FinishEnemy>("FinishEnemy");
  registry.Register<Player>("Player");
  registry.Register<PlayerComponent>("PlayerComponent");
  registry.Register<ParticleBase>("ParticleBase");
  registry.Register<JuiceStains>("JuiceStains");
  registry.Register<TrackLook>("TrackLook");
  registry.Register<Confetti>("Confetti");
  registry.Register<CameraShake>("CameraShake");
  registry.Register<KnifePicker>("KnifePicker");

  // The hooks capture nothing and call Instance() inside their own bodies, so running the wiring
  // only stores three functions; neither controller is asked for here until its hook is called.
  WorldHooks::AddWiring("actors", [](WorldHooks& h) {
    h.PlayerInit = [] { PlayerController::Instance().Init(); };
    h.ParticleInit = [] { ParticleController::Instance().Init(); };
    h.SelectKnife = [](const std::string& model) { PlayerController::Instance().SelectKnife(model); };
  });
}

}  // namespace game
