#include "game/actors/particle_base.h"

#include "engine/scene/scene_object.h"

namespace game {

void ParticleBase::Init() {
  transform().localPosition = glm::vec3(0.0f);
}

void ParticleBase::SetColor(glm::vec4 _color) {
  gameObject().SetActive(true);
  IsUse = true;
  for (const engine::Handle<engine::ParticleSystem>& handle : Particles) {
    engine::ParticleSystem* system = handle.Get();
    if (!system) continue;
    system->main.startColor = _color;
    // One colour key and one opaque alpha key: the trail is the juice colour, fully opaque.
    gradient.SetKeys({{_color, 0.0f}}, {{1.0f, 0.0f}});
    system->trails.colorOverLifetime = gradient;
  }
}

void ParticleBase::ResetInit() {
  IsUse = false;
  gameObject().SetActive(false);
}

}  // namespace game
