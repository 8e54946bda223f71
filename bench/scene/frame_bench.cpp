// A frame of 1,000 scene objects, each with a per-frame component: time per frame and heap
// allocations per steady frame (target: 0 allocations, under 20 us).
#include <benchmark/benchmark.h>

#include "engine/log/alloc_counter.h"
#include "engine/routine/routine.h"
#include "engine/scene/runtime.h"

namespace {

class Spinner : public engine::Component {
 public:
  float speed = 90.0f;

 protected:
  void Update() override { transform().localPosition.z -= speed * engine::Time::deltaTime(); }
  void FixedUpdate() override { transform().localPosition.x += 0.001f; }
};

void BM_FrameOf1000Objects(benchmark::State& state) {
  engine::Runtime rt;
  rt.Service<engine::RoutineScheduler>();  // a frame with the routine system in it, as in the game
  for (int i = 0; i < 1000; ++i) engine::SceneObject::Create("o")->AddComponent<Spinner>();
  for (int i = 0; i < 10; ++i) rt.RunFrame();  // warm up: starts, vector capacities
  const uint64_t before = alloc_counter::Allocations();
  int64_t frames = 0;
  for (auto _ : state) {
    rt.RunFrame();
    ++frames;
  }
  const uint64_t allocations = alloc_counter::Allocations() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["objects"] = 1000;
}
BENCHMARK(BM_FrameOf1000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
