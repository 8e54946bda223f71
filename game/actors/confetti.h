#pragma once
// A burst of confetti: the particle systems under this object, one per colour, fired together
// when the knife passes the finish gate. They wait (not playing on awake) until Burst.
#include <vector>

#include "engine/render/particle_system.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"

namespace game {

class Confetti final : public engine::Component {
 public:
  void Burst();  // every system starts a cycle: its burst flies at once
  void Stop();   // none left in the air
  size_t SystemCount() const { return systems_.size(); }

  static void Describe(engine::TypeBuilder<Confetti>&) {}

 protected:
  void Awake() override;

 private:
  std::vector<engine::Handle<engine::ParticleSystem>> systems_;
};

}  // namespace game
