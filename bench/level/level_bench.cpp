// A headless level frame of the packed game, as a player has it: the package built by
// kestrum-pack (bundles, dep.all, pages), the main page touched to start, then 20 fruit of 6
// pieces on the track and the knife chopping all the time, real physics. Time per frame over
// every frame, and heap allocations per frame counted only on frames without a hit, a recycle or
// a placement (those are allowed to allocate: trace events, timers, reused objects'
// bookkeeping). Target: under 100 us per frame, 0 allocations. A run in which the game logs an
// error (a missing page, a bundle that does not load) fails: it would measure another frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "game/register_all.h"
#include "engine/log/alloc_counter.h"
#include "engine/assets/resources.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/runtime.h"
#include "game/actors/player_controller.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/ui/tt_ui_page.h"
#include "game/ui/ui_main_view.h"

namespace {
namespace fs = std::filesystem;

std::string g_failure;  // why the run measured something else than it should; empty when all was well

// The shipped content with one long level of apples cut in `pieces` pieces (six in the shipped
// game), packed as the game ships.
fs::path MakePackage(int pieces) {
  const fs::path dir = fs::temp_directory_path() / ("kestrum-bench-level-" + std::to_string(::getpid()));
  const fs::path pkg = dir / "assets";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "assets", pkg, fs::copy_options::recursive);
  nlohmann::json children = nlohmann::json::array();
  const double step = 1.0 / pieces;  // the fruit stays 1.2 long; denser means thinner slices
  for (int k = 0; k < pieces; ++k)
    children.push_back({{"name", "Piece_" + std::to_string(k)},
                      {"layer", 9},
                      {"transform", {{"position", {0.0, 0.64, -0.5 + step * k}}}},
                      {"components",
                       {{{"type", "MeshRenderer"},
                         {"mesh", "meshes/apple.glb#slice" + std::to_string(k % 5)},
                         {"materials", {"materials/vertex"}}},
                        {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                        {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {1.2, 1.2, step}}},
                        {{"type", "EnemyCollision"}, {"ParColor", {0.9, 0.1, 0.1, 1.0}}}}}});
  const nlohmann::json apple = {{"name", "Apple"},
                                {"layer", 9},
                                {"transform", {{"position", {1000, 1000, 1000}}}},
                                {"components", {{{"type", "Enemy"}, {"Type", "Apple"}, {"Distance", 1.2}}}},
                                {"children", children}};
  std::ofstream(pkg / "resources/Prefab/Fruit/Apple.prefab.json", std::ios::trunc) << apple.dump();
  const nlohmann::json table = {
      {"param", {{{"Level", 1}, {"LevelLength", 100}, {"FruitTypesNew", {"0:10000"}}}}}};
  std::ofstream(pkg / "resources/ConfigAsset/LevelValue.json", std::ios::trunc) << table.dump();
  const fs::path packed = dir / "kestrum.pkg";
  const std::string command = std::string("'") + KESTRUM_PACK + "' --assets '" + pkg.string() + "' --out '" +
                              packed.string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) g_failure = "kestrum-pack could not pack " + pkg.string();
  return packed;
}

// Runs level frames of a package made with `pieces` pieces per fruit; counters as said above.
void LevelFrames(benchmark::State& state, int pieces) {
  game::RegisterAll();
  const fs::path pkg = MakePackage(pieces);
  const fs::path dir = pkg.parent_path();
  long errors = 0;
  const int sink = engine::Log::AddSink([&errors](const engine::LogRecord& r) {
    if (r.level != engine::LogLevel::Error) return;
    if (++errors == 1) g_failure = "the game logged an error: " + std::string(r.message);
  });
  // Frames with track events are told apart by the trace events they emit.
  uint64_t events = 0;
  const int observer = engine::Trace::AddObserver([&events](std::string_view, const nlohmann::json&) { ++events; },
                                                  {"score", "place", "recycle"});
  {
    engine::RuntimeConfig config;
    config.packagePath = pkg.string();
    config.dataDir = (dir / "data").string();
    engine::Runtime rt(config);
    engine::ScriptedInput input;
    rt.SetInputSource(&input);
    rt.input().screenSize = {720, 1280};
    rt.Service<engine::Resources>().LoadScene("main");
    // The main page loads from its bundle; a touch on it starts the level, and held on, the
    // knife chops from then on.
    auto mainPageShown = [] {
      const auto& pages = game::TTUIPage::allPages();
      const auto it = pages.find(game::TTUIPage::PageName<game::UIMainView>());
      return it != pages.end() && it->second->isActive();
    };
    while (!(mainPageShown() && game::PlayerController::Instance().GetPlayer()) && rt.frame() < 600) rt.RunFrame();
    if (!mainPageShown() && g_failure.empty()) g_failure = "the main page did not show within 600 frames";
    input.PointerDown(rt.frame() + 1, {360, 640});
    for (int i = 0; i < 600; ++i) rt.RunFrame();  // 10 s: pools, queues and scratch at their size

    const auto& physics = rt.Service<engine::PhysicsWorld>();
    uint64_t quietFrames = 0, quietAllocations = 0, eventFrames = 0;
    for (auto _ : state) {
      const uint64_t eventsBefore = events;
      const uint64_t rebuildsBefore = physics.rebuildCount();  // hit pieces turned dynamic a step later
      const uint64_t before = alloc_counter::Allocations();
      rt.RunFrame();
      const uint64_t allocations = alloc_counter::Allocations() - before;
      if (events == eventsBefore && physics.rebuildCount() == rebuildsBefore) {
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
  engine::Log::RemoveSink(sink);
  fs::remove_all(dir);
  if (!g_failure.empty()) state.SkipWithError(g_failure.c_str());
}

void BM_PackedGameLevelFrameWithTwentyFruitAndTheKnifeChopping(benchmark::State& state) {
  LevelFrames(state, 6);
}
BENCHMARK(BM_PackedGameLevelFrameWithTwentyFruitAndTheKnifeChopping)->Unit(benchmark::kMicrosecond);

// Growth: the same level with 1, 4 and 8 times the shipped pieces per fruit (6, 24, 48; twenty
// fruit in view), denser than the shipped tables can make. The cost should stay linear in the
// pieces: us_per_piece about the same at every density.
void BM_PackedGameLevelFrameAtPieceDensity(benchmark::State& state) {
  const int density = static_cast<int>(state.range(0));
  LevelFrames(state, 6 * density);
  const double pieces = 20.0 * 6 * density;
  state.counters["pieces"] = pieces;
  state.counters["us_per_piece"] =
      benchmark::Counter(pieces * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PackedGameLevelFrameAtPieceDensity)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

// The figure the browser build gives, taken the same way natively: the browser's package (packed
// as `make web-pack` packs it, with tools/web/pack-args), level 1
// played by the autoplay at a fixed 60 fps, headless, and the report's frame_us_median (the
// game's and physics' work per frame, the autoplay driver's own taken out), exactly as the page's
// report gives it for `index.html?autoplay&levels=1&fps=60`. Each iteration is one whole run of
// the game binary; the counters are the medians over the runs.
void ShippedLevelAsTheBrowserPlaysIt(benchmark::State& state, bool paced) {
  const fs::path dir = fs::temp_directory_path() / ("kestrum-bench-browser-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path pkg = dir / "kestrum.pkg";
  const std::string pack = std::string("'") + KESTRUM_PACK + "' --assets '" + KESTRUM_SOURCE_DIR + "/assets' --out '" +
                           pkg.string() + "' " + KESTRUM_WEB_PACK_ARGS + " >/dev/null";
  if (std::system(pack.c_str()) != 0) g_failure = "kestrum-pack could not pack the shipped assets";
  std::map<std::string, std::vector<double>> figures;
  int run = 0;
  for (auto _ : state) {
    if (!g_failure.empty()) break;
    const fs::path report = dir / ("r" + std::to_string(run) + ".json");
    const std::string command = std::string("'") + KESTRUM_BIN + "' --package '" + pkg.string() + "' --data-dir '" +
                                (dir / ("data" + std::to_string(run++))).string() +
                                "' --headless --autoplay --levels 1 --fps 60" + (paced ? " --paced" : "") +
                                " --report '" + report.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      g_failure = "the game binary failed: " + command;
      break;
    }
    std::ifstream in(report);
    const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
    for (const char* key : {"frame_us_median", "frame_us_p99", "autoplay_us_median", "ms_to_main_page"})
      if (r.is_object() && r.contains(key) && r[key].is_number()) figures[key].push_back(r[key].get<double>());
  }
  for (auto& [key, values] : figures) {
    std::sort(values.begin(), values.end());
    state.counters[key] = values[(values.size() - 1) / 2];
  }
  fs::remove_all(dir);
  if (!g_failure.empty()) state.SkipWithError(g_failure.c_str());
}
void BM_ShippedLevelAsTheBrowserPlaysIt(benchmark::State& state) { ShippedLevelAsTheBrowserPlaysIt(state, false); }
BENCHMARK(BM_ShippedLevelAsTheBrowserPlaysIt)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same, with each frame on its turn of the wall clock (--paced), as the browser's animation
// frames come: between two frames the machine runs other work, and the frame starts on cold
// caches. This is the native figure to set the page's frame_us_median against; back to back, a
// level's frames run on caches the last frame left warm, which no displayed frame has. A run
// lasts the level's 13 s.
void BM_ShippedLevelAsTheBrowserPlaysItPaced(benchmark::State& state) { ShippedLevelAsTheBrowserPlaysIt(state, true); }
BENCHMARK(BM_ShippedLevelAsTheBrowserPlaysItPaced)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_failure.empty()) {
    std::fprintf(stderr, "bench_level: %s\n", g_failure.c_str());
    return 1;
  }
  return 0;
}
