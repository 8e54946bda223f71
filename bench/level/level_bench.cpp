// A headless level frame: 20 fruit of 6 pieces on the track, the knife chopping all the time,
// real physics. Time per frame over every frame, and heap allocations per frame counted only on
// frames without a hit, a recycle or a placement (those are allowed to allocate: trace events,
// timers, reused objects' bookkeeping). Target: under 100 us per frame, 0 allocations.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/register_all.h"
#include "bench/support/alloc_counter.h"
#include "engine/assets/resources.h"
#include "engine/input/input.h"
#include "engine/log/trace.h"
#include "engine/scene/runtime.h"
#include "game/actors/player_controller.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"

namespace {
namespace fs = std::filesystem;

// The shipped content with one long level of apples cut in six pieces.
fs::path MakePackage() {
  const fs::path pkg = fs::temp_directory_path() / ("kestrum-bench-level-" + std::to_string(::getpid()));
  fs::remove_all(pkg);
  fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "assets", pkg, fs::copy_options::recursive);
  nlohmann::json pieces = nlohmann::json::array();
  for (int k = 0; k < 6; ++k)
    pieces.push_back({{"name", "Piece_" + std::to_string(k)},
                      {"layer", 9},
                      {"transform", {{"position", {0.0, 0.64, -0.5 + 0.2 * k}}}},
                      {"components",
                       {{{"type", "MeshRenderer"},
                         {"mesh", "meshes/apple.glb#slice" + std::to_string(k % 5)},
                         {"materials", {"materials/vertex"}}},
                        {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                        {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {1.2, 1.2, 0.2}}},
                        {{"type", "EnemyCollision"}, {"ParColor", {0.9, 0.1, 0.1, 1.0}}}}}});
  const nlohmann::json apple = {{"name", "Apple"},
                                {"layer", 9},
                                {"transform", {{"position", {1000, 1000, 1000}}}},
                                {"components", {{{"type", "Enemy"}, {"Type", "Apple"}, {"Distance", 1.2}}}},
                                {"children", pieces}};
  std::ofstream(pkg / "resources/Prefab/Fruit/Apple.prefab.json", std::ios::trunc) << apple.dump();
  const nlohmann::json table = {
      {"param", {{{"Level", 1}, {"LevelLength", 100}, {"FruitTypesNew", {"0:10000"}}}}}};
  std::ofstream(pkg / "resources/ConfigAsset/LevelValue.json", std::ios::trunc) << table.dump();
  return pkg;
}

void BM_LevelFrameWithTwentyFruitAndTheKnifeChopping(benchmark::State& state) {
  app::RegisterAll();
  const fs::path pkg = MakePackage();
  // Frames with track events are told apart by the trace events they emit.
  uint64_t events = 0;
  const int observer = engine::Trace::AddObserver([&events](std::string_view ev, const nlohmann::json&) {
    if (ev == "score" || ev == "place" || ev == "recycle") ++events;
  });
  {
    engine::RuntimeConfig config;
    config.packagePath = pkg.string();
    config.dataDir = (pkg / "data").string();
    engine::Runtime rt(config);
    engine::ScriptedInput input;
    rt.SetInputSource(&input);
    rt.Service<engine::Resources>().LoadScene("main");
    // The game initialises once the bundle manager is ready: 20 fruit laid out, the knife made.
    while (!game::PlayerController::Instance().GetPlayer() && rt.frame() < 600) rt.RunFrame();
    game::PublishSubscribeSystem::Instance().Publish(game::NameManage::GameStart);
    input.PointerDown(rt.frame() + 1, {360, 640});
    for (int i = 0; i < 600; ++i) rt.RunFrame();  // 10 s: pools, queues and scratch at their size

    uint64_t quietFrames = 0, quietAllocations = 0, eventFrames = 0;
    for (auto _ : state) {
      const uint64_t eventsBefore = events;
      const uint64_t before = alloc_counter::Allocations();
      rt.RunFrame();
      const uint64_t allocations = alloc_counter::Allocations() - before;
      if (events == eventsBefore) {
        ++quietFrames;
        quietAllocations += allocations;
      } else {
        ++eventFrames;
      }
    }
    state.counters["allocs_per_quiet_frame"] =
        quietFrames ? static_cast<double>(quietAllocations) / static_cast<double>(quietFrames) : 0.0;
    state.counters["quiet_frames"] = static_cast<double>(quietFrames);
    state.counters["event_frames"] = static_cast<double>(eventFrames);
  }
  engine::Trace::RemoveObserver(observer);
  fs::remove_all(pkg);
}
BENCHMARK(BM_LevelFrameWithTwentyFruitAndTheKnifeChopping)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
