#pragma once
// Juice that stays: every piece the knife cuts leaves a few drops on the belt where it stood,
// in its juice's colour, which ride with the belt (as fast as the fruit, and only while the
// level runs) and fade out over a few seconds. It sits beside the stain field it feeds, on the
// object tagged "ParticlePool"; the field's fixed pool is all the memory it uses.
#include <cstdint>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/stain_field.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"

namespace game {

class JuiceStains final : public engine::Component {
 public:
  float beltHeight = 0.01f;  // world y of the drops: just over the belt's top
  float halfWidth = 1.35f;   // drops stay on the belt, inside its rails
  int drops = 3;             // per cut piece: a pool and its splashes

  // Drops for a piece cut at `where` (world), in `color`, on a belt moving at `speed`.
  void Splash(glm::vec3 where, glm::vec4 color, float speed);

  // The stains of the running runtime's pool, or null.
  static JuiceStains* Find();

  static void Describe(engine::TypeBuilder<JuiceStains>& t) {
    t.Field("beltHeight", &JuiceStains::beltHeight)
        .Field("halfWidth", &JuiceStains::halfWidth)
        .Field("drops", &JuiceStains::drops);
  }

 protected:
  void Start() override;
  void Update() override;

 private:
  float Random01();
  engine::Handle<engine::StainField> field_;
  float speed_ = 0.0f;
  uint32_t random_ = 0x2545f491u;  // the same drops every run
};

}  // namespace game
