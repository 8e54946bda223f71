// One physics step of the game's busiest moment: 20 fruit of 6 kinematic trigger pieces on the
// track layer (which meets only the knife's layer) and the kinematic knife box sweeping through
// them while it chops. Reports the time per step and the heap allocations per step, split into
// steps with and without a new trigger contact. Allocations are counted by the shared counter (the
// global operator new) and Bullet's allocator hooks on top of it.
#include <benchmark/benchmark.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstdlib>

#include "engine/log/alloc_counter.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/runtime.h"

namespace {
// Bullet allocates through its own hooks; they count in the same figure as operator new.
void* BulletAlloc(size_t size) {
  return alloc_counter::CountedMalloc(size);
}
void BulletFree(void* p) {
  std::free(p);
}
const bool g_bulletHooked = [] {
  btAlignedAllocSetCustom(&BulletAlloc, &BulletFree);
  return true;
}();

constexpr int kTrackLayer = 8;
constexpr int kKnifeLayer = 10;
constexpr int kFruit = 20;
constexpr int kPiecesPerFruit = 6;
constexpr float kSpacing = 6.0f;  // the track generator's slot spacing
constexpr float kStep = 0.02f;

struct Scene {
  engine::Runtime rt{engine::RuntimeConfig{"", "", 50.0}};
  engine::SceneObject* knife = nullptr;
  float knifeZ = -3.0f;
  float chop = 0.0f;

  Scene() {
    for (int layer = 0; layer < 32; ++layer)
      if (layer != kKnifeLayer) engine::Physics::IgnoreLayerCollision(kTrackLayer, layer);
    for (int f = 0; f < kFruit; ++f) {
      engine::SceneObject* fruit = engine::SceneObject::Create("Food");
      fruit->transform().localPosition = {0, 0, f * kSpacing};
      for (int p = 0; p < kPiecesPerFruit; ++p) {
        engine::SceneObject* piece = engine::SceneObject::Create("Piece");
        piece->layer = kTrackLayer;
        piece->transform().SetParent(&fruit->transform(), false);
        piece->transform().localPosition = {0, 0, -1.25f + 0.5f * p};
        auto* rb = piece->AddComponent<engine::Rigidbody>();
        rb->isKinematic = true;
        rb->useGravity = false;
        auto* box = piece->AddComponent<engine::BoxCollider>();
        box->isTrigger = true;
        box->size = {1.2f, 1.2f, 0.5f};
      }
    }
    knife = engine::SceneObject::Create("Knife");
    knife->tag = "Player";
    knife->layer = kKnifeLayer;
    auto* rb = knife->AddComponent<engine::Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
    knife->AddComponent<engine::BoxCollider>()->size = {2.0f, 0.3f, 0.1f};
    knife->transform().localPosition = {0, 0.5f, knifeZ};
    world().FixedStep(kStep);
  }
  engine::PhysicsWorld& world() { return rt.Service<engine::PhysicsWorld>(); }

  // The knife moves along the track at the track's speed (12 units/s) while chopping.
  void Advance() {
    knifeZ += 12.0f * kStep;
    if (knifeZ > kFruit * kSpacing) knifeZ = -3.0f;
    chop = chop > 45.0f ? 0.0f : chop + 900.0f * kStep;
    knife->transform().localPosition = {0, 0.5f, knifeZ};
    knife->transform().SetLocalEulerAngles({0, 0, -chop});
  }
};

void RunSteps(benchmark::State& state, bool sweep) {
  const uint64_t beforeSetup = alloc_counter::Allocations();
  Scene scene;
  // Shows the counting works: building the scene allocates plenty.
  const uint64_t setupAllocations = alloc_counter::Allocations() - beforeSetup;
  // One full pass first, so Bullet's pair cache and our pair lists have grown to their size.
  for (int i = 0; i < 600; ++i) {
    scene.Advance();
    scene.world().FixedStep(kStep);
  }
  if (!sweep) scene.knife->transform().localPosition = {0, 0.5f, 0.0f};
  scene.world().FixedStep(kStep);
  uint64_t quietSteps = 0, quietAllocations = 0, newSteps = 0, newAllocations = 0, maxQuiet = 0;
  for (auto _ : state) {
    if (sweep) scene.Advance();
    const uint64_t before = alloc_counter::Allocations();
    scene.world().FixedStep(kStep);
    const uint64_t made = alloc_counter::Allocations() - before;
    if (scene.world().lastStepEntryCount() == 0) {
      ++quietSteps;
      quietAllocations += made;
      maxQuiet = std::max(maxQuiet, made);
    } else {
      ++newSteps;
      newAllocations += made;
    }
  }
  state.counters["colliders"] = double(scene.world().colliderCount());
  state.counters["allocs_building_the_scene"] = double(setupAllocations);
  state.counters["steps_without_new_contact"] = double(quietSteps);
  state.counters["allocs_per_step_without_new_contact"] =
      quietSteps ? double(quietAllocations) / quietSteps : 0.0;
  state.counters["max_allocs_without_new_contact"] = double(maxQuiet);
  state.counters["steps_with_new_contact"] = double(newSteps);
  state.counters["allocs_per_step_with_new_contact"] = newSteps ? double(newAllocations) / newSteps : 0.0;
}

void BM_PhysicsStepKnifeSweep(benchmark::State& state) {
  RunSteps(state, true);
}
void BM_PhysicsStepKnifeResting(benchmark::State& state) {
  RunSteps(state, false);
}

BENCHMARK(BM_PhysicsStepKnifeSweep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepKnifeResting)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
