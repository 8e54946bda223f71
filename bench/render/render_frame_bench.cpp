// Drawing a level frame: twenty fruit of five slices (the game's generated meshes, with a skin
// and a flesh material), a board, the track and the knife, as mesh renderers of a scene.
//  - BM_LevelFrameCpu: the renderer's own CPU work for that frame: collecting the mesh renderers,
//    culling, material slots, sorting into instanced draws and the instance data; with heap
//    allocations per frame (target: 60 us or less, none).
//  - BM_LevelFrameGl: the whole frame on a real GL ES context at the phone's 720x1280, offscreen
//    (Mesa's software rasteriser here, so its time is mostly the rasteriser's), with its draw
//    calls (target: at most 40) and triangles. The frame is finished (glFinish) inside the timing,
//    so the time is the rasteriser's whole work for it, not only the commands' submission.
//    /0 is the bare level; /1 adds the kitchen around the track, /2 the sun's shadows (the shadow
//    pass's draws counted apart), /3 both, as the game draws it.
#include <benchmark/benchmark.h>

#include <memory>

#include <GLES3/gl3.h>
#include <vector>

#include "engine/log/alloc_counter.h"
#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_queue.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_renderables.h"
#include "engine/scene/runtime.h"
#include "engine/window/window.h"

namespace {

const char* const kFruit[] = {"apple", "lime", "pepper", "orange", "banana"};

// The level's track objects as mesh renderers of `rt`, from the source assets, and a camera.
engine::Camera* BuildLevel(engine::Runtime& rt, bool place = false, bool shadows = false) {
  auto& res = rt.Service<engine::Resources>();
  auto skin = std::make_shared<engine::Material>();
  skin->shader = "vertex";
  skin->specular = 0.35f;
  auto flesh = std::make_shared<engine::Material>();
  flesh->shader = "vertex";
  flesh->specular = 0.1f;
  // Loaded once per slice and shared, as the game's templates share them.
  std::vector<std::shared_ptr<engine::Mesh>> slices;
  for (const char* fruit : kFruit)
    for (int k = 0; k < 5; ++k)
      slices.push_back(res.Load<engine::Mesh>(std::string("meshes/") + fruit + ".glb#slice" + std::to_string(k)));
  for (int i = 0; i < 20; ++i) {
    for (int k = 0; k < 5; ++k) {
      const std::shared_ptr<engine::Mesh>& mesh = slices[(i % 5) * 5 + k];
      if (!mesh) continue;
      engine::SceneObject* o = rt.CreateObject("Piece");
      o->transform().localPosition = {0, 0.5f, 2.0f + 6.0f * i + 0.25f * k};
      auto* r = o->AddComponent<engine::MeshRenderer>();
      r->mesh = mesh;
      r->materials = {skin, flesh};
    }
  }
  for (const char* part : {"meshes/track.glb#track", "meshes/knife_1.glb#knife", "meshes/board.glb#board"}) {
    auto* r = rt.CreateObject(part)->AddComponent<engine::MeshRenderer>();
    r->mesh = res.Load<engine::Mesh>(part);
    r->materials = {skin};
  }
  if (place) {
    auto* r = rt.CreateObject("Kitchen")->AddComponent<engine::MeshRenderer>();
    r->mesh = res.Load<engine::Mesh>("meshes/kitchen.glb#kitchen");
    auto background = std::make_shared<engine::Material>();
    background->shader = "background";
    // As the game's scene has it: the counter and wall beyond the casters' reach read no shadows.
    auto beyond = std::make_shared<engine::Material>(*background);
    beyond->receiveShadows = false;
    r->materials = {background, beyond};
    r->castShadows = false;
  }
  if (shadows) {
    engine::SceneObject* sun = rt.CreateObject("Directional Light");
    sun->transform().SetLocalEulerAngles({50, -30, 0});
    auto* light = sun->AddComponent<engine::Light>();
    light->shadows = true;
    light->shadowDistance = 30.0f;
  }
  engine::SceneObject* cam = rt.CreateObject("Main Camera");
  cam->transform().localPosition = {0, 6, -9};
  cam->transform().SetLocalEulerAngles({25, 0, 0});
  auto* camera = cam->AddComponent<engine::Camera>();
  // The kitchen fills the view: a plain clear instead of the sky, as the game's scene has it.
  if (place) camera->clearFlags = engine::CameraClearFlags::SolidColor;
  return camera;
}

void BM_LevelFrameCpu(benchmark::State& state) {
  engine::RegisterRendererComponents();
  engine::RuntimeConfig config;
  config.packagePath = KESTRUM_SOURCE_DIR "/assets";
  engine::Runtime rt(config);
  const engine::Camera* camera = BuildLevel(rt);
  rt.RunFrame();
  const glm::mat4 viewProjection = camera->ProjectionMatrix(720.0f / 1280.0f) * camera->worldToCameraMatrix();
  engine::QueueView view{engine::Frustum::FromViewProjection(viewProjection), camera->transform().position(),
                         camera->transform().forward(), camera->cullingMask};
  engine::Material fallback;
  std::vector<engine::Renderable> renderables;
  engine::RenderQueue queue;
  auto warn = [](const std::string&) {};
  uint64_t allocations = 0, frames = 0;
  for (auto _ : state) {
    const uint64_t before = alloc_counter::Allocations();
    renderables.clear();
    engine::CollectRenderables(rt, renderables);
    engine::QueueRenderables(queue, renderables, view, fallback, warn);
    benchmark::DoNotOptimize(queue.instances().data());
    // The first frame sizes the lists; the steady state is what counts.
    if (frames++ > 0) allocations += alloc_counter::Allocations() - before;
  }
  state.counters["renderables"] = static_cast<double>(renderables.size());
  state.counters["instances"] = static_cast<double>(queue.instances().size());
  state.counters["draws"] = static_cast<double>(queue.opaqueBatches().size() + queue.transparentBatches().size());
  state.counters["allocs_per_frame"] = frames > 1 ? double(allocations) / double(frames - 1) : 0.0;
}
BENCHMARK(BM_LevelFrameCpu)->Unit(benchmark::kMicrosecond);

void BM_LevelFrameGl(benchmark::State& state) {
  engine::RegisterRendererComponents();
  engine::WindowOptions options;
  options.offscreen = true;
  std::string error;
  auto window = engine::Window::Open(options, &error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  engine::RuntimeConfig config;
  config.packagePath = KESTRUM_SOURCE_DIR "/assets";
  engine::Runtime rt(config);
  auto renderer = engine::GlRenderer::Create(
      rt, [&] { return window->drawableSize(); }, &error);
  if (!renderer) {
    state.SkipWithError(error.c_str());
    return;
  }
  BuildLevel(rt, (state.range(0) & 1) != 0, (state.range(0) & 2) != 0);
  rt.RunFrame();  // uploads and sizes the buffers
  glFinish();
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = alloc_counter::Allocations();
    rt.RunFrame();
    allocations += alloc_counter::Allocations() - before;
    glFinish();
  }
  state.counters["draw_calls"] = renderer->lastFrame().drawCalls;
  state.counters["shadow_draw_calls"] = renderer->lastFrame().shadowDrawCalls;
  state.counters["triangles"] = static_cast<double>(renderer->lastFrame().triangles);
  state.counters["render_cpu_us"] = renderer->lastFrame().cpuMicros;
  state.counters["allocs_per_frame"] =
      state.iterations() ? double(allocations) / double(state.iterations()) : 0.0;
  renderer.reset();
}
BENCHMARK(BM_LevelFrameGl)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
