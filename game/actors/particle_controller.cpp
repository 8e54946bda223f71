/*
 * Hands out coloured particle effects from a pool and frees them by timer. GetParticle takes an
 * idle effect or makes one, and colouring it is what marks it as in use. Init should run before
 * the first request so that new effects can hang on the anchor.
 */
#include "game/actors/particle_controller.h"

#include "engine/scene/runtime.h"
#include "engine/timer/timer_scheduler.h"
#include "game/actors/particle_base.h"
#include "game/core/load_manager.h"
#include "game/core/load_path_manager.h"

namespace game {

constexpr float kEffectSeconds = 1.5f;

void ParticleController::Init() {
  parent = engine::Runtime::Current().FindWithTag("ParticlePool");
}

void ParticleController::GetParticle(glm::vec4 _color) {
  ParticleBase* effect = CreateParticle();
  effect->SetColor(_color);
  engine::Handle<ParticleBase> handle(effect);
  // The handle lets the timer pass over an effect destroyed in the meantime.
  engine::Timers().Register(kEffectSeconds, [handle] {
    if (ParticleBase* e = handle.Get()) e->ResetInit();
  });
}

ParticleBase* ParticleController::CreateParticle() {
  for (const auto& [key, handle] : parDic)
    if (ParticleBase* effect = handle.Get(); effect && !effect->IsUse) return effect;
  ParticleBase* effect = LoadManager::Instance().ResPrefebPool<ParticleBase>(LoadPathManager::KnifParticle);
  if (engine::SceneObject* anchor = parent.Get()) effect->transform().SetParent(&anchor->transform(), true);
  effect->Init();
  // The size before insertion is the next key; entries are not erased, so keys do not repeat.
  parDic[static_cast<int32_t>(parDic.size())] = effect;
  return effect;
}

void ParticleController::RecyclParticle(ParticleBase* _particle) {
  if (_particle) _particle->ResetInit();
}

ParticleBase* ParticleController::Effect(int32_t key) const {
  auto it = parDic.find(key);
  return it == parDic.end() ? nullptr : it->second.Get();
}

}  // namespace game
