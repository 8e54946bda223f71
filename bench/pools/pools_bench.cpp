// Spawn + recycle through the template-instance pool against instantiate + destroy of the same
// template: what reusing a parked instance saves over building its tree again.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/scene/runtime.h"
#include "engine/serial/registry.h"
#include "engine/serial/template.h"
#include "game/pools/create_object_pool.h"

namespace {

// A small behaviour on every object of the tree, like a track object's record and collision parts.
class Part : public engine::Component {
 public:
  float Distance = 3.0f;
  int enables = 0;
  static void Describe(engine::TypeBuilder<Part>& t) { t.Field("Distance", &Part::Distance); }

 protected:
  void OnEnable() override { ++enables; }
};

// A fruit-sized tree: a root and four pieces, each with one component.
std::shared_ptr<engine::Template> FruitTemplate() {
  engine::ComponentRegistry::Global().Register<Part>("BenchPart");
  nlohmann::json children = nlohmann::json::array();
  for (int i = 0; i < 4; ++i)
    children.push_back({{"name", "Piece_" + std::to_string(i)},
                        {"transform", {{"position", {0, 0, -1.25 + 0.5 * i}}}},
                        {"components", {{{"type", "BenchPart"}, {"Distance", 1.0}}}}});
  nlohmann::json tree = {{"name", "Food_2"},
                         {"transform", {{"position", {0, 0, 1000}}, {"euler", {0, 90, 0}}}},
                         {"components", {{{"type", "BenchPart"}, {"Distance", 3.0}}}},
                         {"children", children}};
  return engine::Template::FromJson(tree, "Prefab/Food_2", nullptr);
}

// Both loops run a frame every so often, so that deferred frees happen as they would in a game.
constexpr int kCyclesPerFrame = 64;

void BM_SpawnRecycle(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  engine::Runtime rt;
  const auto templ = FruitTemplate();
  game::CreateObjectPool::CreatePool(templ, 1);
  int n = 0;
  for (auto _ : state) {
    engine::SceneObject* o = game::CreateObjectPool::Spawn(templ, glm::vec3(0, 0, 6));
    benchmark::DoNotOptimize(o);
    game::CreateObjectPool::Recycle(o);
    if (++n % kCyclesPerFrame == 0) rt.RunFrame();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpawnRecycle);

void BM_InstantiateDestroy(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  engine::Runtime rt;
  const auto templ = FruitTemplate();
  int n = 0;
  for (auto _ : state) {
    engine::SceneObject* o = engine::Instantiate(*templ, nullptr);
    o->transform().localPosition = glm::vec3(0, 0, 6);
    benchmark::DoNotOptimize(o);
    engine::Destroy(o);
    if (++n % kCyclesPerFrame == 0) rt.RunFrame();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstantiateDestroy);

}  // namespace

BENCHMARK_MAIN();
