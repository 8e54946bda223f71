#pragma once
// The cutter rig: spins about its own forward axis by 1 degree every frame, launches a projectile
// from the template at "Slice" every second of game time, and cuts every object tagged "Slice"
// that enters its trigger by the plane through its position with its up direction as the normal.
// The halves fly apart along world x and vanish a second later; the projectile goes at once.
// Nothing in the game creates a cutter: it works wherever a scene carries one (the "cutter" scene).
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace game {

class Slice_Manager final : public engine::Component {
 public:
  static constexpr float SpinDegreesPerFrame = 1.0f;  // per frame, not per second
  static constexpr float LaunchInterval = 1.0f;       // seconds of game time
  static constexpr float HullLifetime = 1.0f;         // seconds of game time
  static constexpr float ExplosionForce = 500.0f;
  static constexpr float ExplosionRadius = 10.0f;

  static void Describe(engine::TypeBuilder<Slice_Manager>&) {}

 protected:
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  // Launches one projectile, waits a second, and again, for as long as the cutter is active.
  engine::Routine LoadBulle();
};

}  // namespace game
