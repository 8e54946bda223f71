#pragma once
// One juice effect: a scene object whose particle systems take the colour of the piece that was
// hit. The effect object is active (and its systems play) while the effect is handed out.
#include <vector>

#include <glm/vec4.hpp>

#include "engine/render/gradient.h"
#include "engine/render/particle_system.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"

namespace game {

class ParticleBase final : public engine::Component {
 public:
  bool IsUse = false;                                             // handed out and not yet handed back
  std::vector<engine::Handle<engine::ParticleSystem>> Particles;  // the systems that take the colour

  void Init();                      // at the pool anchor's origin
  void SetColor(glm::vec4 _color);  // active, in use, every system and trail in this colour
  void ResetInit();                 // free again: not in use, inactive

  static void Describe(engine::TypeBuilder<ParticleBase>& t) {
    t.Field("IsUse", &ParticleBase::IsUse).Field("Particles", &ParticleBase::Particles);
  }

 private:
  engine::Gradient gradient;  // reused for every colouring
};

}  // namespace game
