/*
 * Gathers this object's particle systems once, in Awake, and plays or stops them together; a
 * system added later is not picked up.
 */
#include "game/actors/confetti.h"

#include "engine/scene/scene_object.h"

namespace game {

void Confetti::Awake() {
  std::vector<engine::ParticleSystem*> found;
  gameObject().GetComponentsInChildren<engine::ParticleSystem>(found, true);
  systems_.assign(found.begin(), found.end());
}

void Confetti::Burst() {
  // A handle that yields null is skipped.
  for (const engine::Handle<engine::ParticleSystem>& h : systems_)
    if (engine::ParticleSystem* ps = h.Get()) ps->Play();
}

void Confetti::Stop() {
  for (const engine::Handle<engine::ParticleSystem>& h : systems_)
    if (engine::ParticleSystem* ps = h.Get()) ps->Stop(true);
}

}  // namespace game
