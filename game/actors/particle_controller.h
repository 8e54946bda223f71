#pragma once
// The pool of juice effects: hands out a free effect in the colour asked for, and takes it back
// 1.5 s of game time later through the timer scheduler. The pool grows on demand, never shrinks.
#include <cstdint>
#include <map>

#include <glm/vec4.hpp>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "game/core/singleton.h"

namespace game {

class ParticleBase;

class ParticleController : public Singleton<ParticleController> {
 public:
  void Init();  // the anchor: the scene object tagged "ParticlePool"
  void GetParticle(glm::vec4 _color);
  ParticleBase* CreateParticle();  // a free effect, made when none is free
  void RecyclParticle(ParticleBase* _particle);

  size_t EffectCount() const { return parDic.size(); }
  ParticleBase* Effect(int32_t key) const;

 private:
  std::map<int32_t, engine::Handle<ParticleBase>>
      parDic;                                  // every effect made, keyed 0, 1, 2, ... in creation order
  engine::Handle<engine::SceneObject> parent;  // the pool anchor
};

}  // namespace game
