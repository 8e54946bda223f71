/*
 * Runs the cutter as three strands: a routine begun in Start that launches projectiles, a spin in
 * Update, and a trigger handler that cuts. The handler takes its plane from the transform the spin
 * keeps turning, replaces the projectile by up to two hulls and hands each to Launch, which pushes
 * it and schedules its removal.
 */
#include "game/actors/slice_manager.h"

#include <string>

#include "engine/assets/resources.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/runtime.h"
#include "engine/serial/template.h"
#include "engine/slicer/slicer.h"
#include "engine/timer/timer_scheduler.h"
#include "game/actors/slice.h"
#include "game/actors/slice_cut.h"

namespace game {
namespace {

// A hull of the cutter: a free body pushed away from `centre`, vanishing after its lifetime.
void Launch(engine::SceneObject& hull, glm::vec3 centre) {
  auto* body = hull.AddComponent<engine::Rigidbody>();
  body->AddExplosionForce(Slice_Manager::ExplosionForce, centre, Slice_Manager::ExplosionRadius, 0.0f,
                          engine::ForceMode::Force);
  hull.AddComponent<engine::MeshCollider>()->convex = true;
  const engine::Handle<engine::SceneObject> handle(&hull);
  // The hull may be gone before its lifetime is up, so the callback holds a handle and checks it.
  engine::Timers().Register(
      Slice_Manager::HullLifetime,
      [handle] {
        if (engine::SceneObject* o = handle.Get()) engine::Destroy(o);
      },
      nullptr, false, false, &hull);
}

}  // namespace

void Slice_Manager::Start() {
  engine::StartRoutine(gameObject(), LoadBulle());
}

void Slice_Manager::Update() {
  transform().Rotate(glm::vec3(0.0f, 0.0f, SpinDegreesPerFrame));
}

engine::Routine Slice_Manager::LoadBulle() {
  while (true) {
    auto projectile =
        engine::Runtime::Current().Service<engine::Resources>().Load<engine::Template>(SliceCut::Path);
    if (!projectile) {
      // Without a template there is nothing to launch, now or later: say so once and stop.
      engine::Log::Warning("no projectile template at the resource path '" + std::string(SliceCut::Path) +
                               "'; the cutter launches nothing",
                           gameObject().name);
      co_return;
    }
    if (engine::SceneObject* copy = engine::Instantiate(*projectile, nullptr)) copy->AddComponent<Slice>();
    co_await engine::WaitSeconds{LaunchInterval};
  }
}

void Slice_Manager::OnTriggerEnter(engine::Collider& other) {
  engine::SceneObject& obj = other.gameObject();
  if (!obj.IsAlive() || !obj.CompareTag(SliceCut::Path)) return;  // gone already: cut by another cutter
  const std::shared_ptr<engine::Material> material = SliceCut::CrossSection();
  const glm::vec3 centre = transform().position();
  // The up direction turns with the spin, one degree a frame: 90 frames later the plane has turned
  // by a quarter circle.
  auto hull = engine::Slicer::Of(engine::Runtime::Current()).Slice(obj, centre, transform().up());
  if (!hull) return;
  // Each blast centre sits one unit to the side: with cutter and hulls at x = 5, the lower hull is
  // pushed from x = 4 towards +x and the upper from x = 6 towards -x.
  if (engine::SceneObject* lower = hull->CreateLowerHull(obj, material))
    Launch(*lower, centre - glm::vec3(1, 0, 0));
  if (engine::SceneObject* upper = hull->CreateUpperHull(obj, material))
    Launch(*upper, centre + glm::vec3(1, 0, 0));
  // Destroyed last, because both hulls are built from obj.
  engine::Destroy(&obj);
}

}  // namespace game
