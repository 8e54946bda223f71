// One physics step of the game's busiest moment: 20 fruit of 6 kinematic trigger pieces on the
// track layer (which meets only the knife's layer) and the kinematic knife box sweeping through
// them while it chops. Reports the time per step and the heap allocations per step, split into
// steps with and without a new trigger contact. Allocations are counted by replacing the global
// operator new and Bullet's allocator hooks.
#include <benchmark/benchmark.h>

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/runtime.h"

namespace {
std::atomic<uint64_t> g_allocations{0};

void* Count(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* CountAligned(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* BulletAlloc(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void BulletFree(void* p) {
  std::free(p);
}
const bool g_bulletHooked = [] {
  btAlignedAllocSetCustom(&BulletAlloc, &BulletFree);
  return true;
}();
}  // namespace

void* operator new(std::size_t size) {
  return Count(size);
}
void* operator new[](std::size_t size) {
  return Count(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return CountAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return CountAligned(size, align);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace {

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
  const uint64_t beforeSetup = g_allocations.load(std::memory_order_relaxed);
  Scene scene;
  // Shows the counting works: building the scene allocates plenty.
  const uint64_t setupAllocations = g_allocations.load(std::memory_order_relaxed) - beforeSetup;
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
    const uint64_t before = g_allocations.load(std::memory_order_relaxed);
    scene.world().FixedStep(kStep);
    const uint64_t made = g_allocations.load(std::memory_order_relaxed) - before;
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
