// Drawing a level frame: twenty fruit of five slices (the game's generated meshes, skin and
// flesh submeshes), a board, the track and the knife.
//  - BM_LevelFrameCpu: the renderer's own CPU work for that frame (queue, sort, grouping by
//    material and the world-space merge of every slice), with heap allocations per frame.
//  - BM_LevelFrameGl: the whole frame on a real GL ES context at the phone's 720x1280, offscreen
//    (Mesa's software rasteriser here, so its time is mostly the rasteriser's), with its draw
//    calls (target: at most 40) and triangles.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "engine/render/geometry_stream.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_queue.h"
#include "engine/render/renderer.h"
#include "engine/scene/runtime.h"
#include "engine/window/window.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

const char* const kFruit[] = {"apple", "lime", "pepper", "orange", "banana"};

struct Scene {
  std::vector<std::shared_ptr<engine::Mesh>> meshes;
  std::vector<glm::mat4> models;
  std::vector<int> materialOf;
};

// The level's track objects as mesh/material/placement triples, loaded from the source assets.
Scene LevelObjects(engine::Resources& res) {
  Scene s;
  for (int i = 0; i < 20; ++i) {
    const char* fruit = kFruit[i % 5];
    for (int k = 0; k < 5; ++k) {
      auto mesh = res.Load<engine::Mesh>(std::string("meshes/") + fruit + ".glb#slice" + std::to_string(k));
      if (!mesh) continue;
      s.meshes.push_back(mesh);
      s.models.push_back(glm::translate(glm::mat4(1.0f), {0, 0.5f, 2.0f + 6.0f * i + 0.25f * k}));
      s.materialOf.push_back(i % 2);
    }
  }
  return s;
}

void BM_LevelFrameCpu(benchmark::State& state) {
  engine::RegisterRendererComponents();
  engine::Resources res(engine::Package::Open(KESTRUM_SOURCE_DIR "/assets", nullptr));
  const Scene scene = LevelObjects(res);
  engine::Material skin, flesh;
  skin.shader = flesh.shader = "vertex";
  const engine::Material* materials[2][2] = {{&skin, &flesh}, {&flesh, &skin}};
  const glm::mat4 viewProjection = glm::perspective(glm::radians(60.0f), 720.0f / 1280.0f, 0.3f, 200.0f) *
                                   glm::lookAt(glm::vec3(0, 6, -9), glm::vec3(0, 0, 10), glm::vec3(0, 1, 0));
  const engine::Frustum frustum = engine::Frustum::FromViewProjection(viewProjection);
  engine::RenderQueue queue;
  engine::GeometryStream stream;
  uint64_t allocations = 0, frames = 0;
  for (auto _ : state) {
    const uint64_t before = alloc_counter::Allocations();
    queue.Clear();
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
      const engine::Bounds world = engine::TransformBounds(scene.meshes[i]->bounds, scene.models[i]);
      if (!frustum.Intersects(world)) continue;
      for (uint32_t sub = 0; sub < scene.meshes[i]->submeshes.size(); ++sub) {
        engine::DrawItem item;
        item.mesh = scene.meshes[i].get();
        item.meshRef = &scene.meshes[i];
        item.material = materials[scene.materialOf[i]][sub % 2];
        item.submesh = sub;
        item.model = scene.models[i];
        item.depth = world.center.z;
        queue.Add(item);
      }
    }
    queue.Build();
    stream.Clear();
    for (const engine::Batch& b : queue.opaqueBatches()) {
      for (uint32_t i = b.first; i < b.first + b.count; ++i)
        stream.AppendSubmesh(*queue.opaque()[i].mesh, queue.opaque()[i].submesh, queue.opaque()[i].model);
      stream.EndRange();
    }
    benchmark::DoNotOptimize(stream.vertices().data());
    // The first frame sizes the buffers; the steady state is what counts.
    if (frames++ > 0) allocations += alloc_counter::Allocations() - before;
  }
  state.counters["slices"] = static_cast<double>(scene.meshes.size());
  state.counters["vertices"] = static_cast<double>(stream.vertices().size());
  state.counters["batches"] = static_cast<double>(queue.opaqueBatches().size());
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
  auto& res = rt.Service<engine::Resources>();
  const Scene scene = LevelObjects(res);
  auto skin = std::make_shared<engine::Material>();
  skin->shader = "vertex";
  for (size_t i = 0; i < scene.meshes.size(); ++i) {
    engine::SceneObject* o = rt.CreateObject("Piece");
    o->transform().localPosition = glm::vec3(scene.models[i][3]);
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->mesh = scene.meshes[i];
    r->materials = {skin};
  }
  for (const char* part : {"meshes/track.glb#track", "meshes/knife_1.glb#knife", "meshes/board.glb#board"}) {
    auto* r = rt.CreateObject(part)->AddComponent<engine::MeshRenderer>();
    r->mesh = res.Load<engine::Mesh>(part);
    r->materials = {skin};
  }
  engine::SceneObject* cam = rt.CreateObject("Main Camera");
  cam->transform().localPosition = {0, 6, -9};
  cam->transform().SetLocalEulerAngles({25, 0, 0});
  cam->AddComponent<engine::Camera>();
  rt.RunFrame();  // uploads and sizes the buffers
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = alloc_counter::Allocations();
    rt.RunFrame();
    allocations += alloc_counter::Allocations() - before;
  }
  state.counters["draw_calls"] = renderer->lastFrame().drawCalls;
  state.counters["triangles"] = static_cast<double>(renderer->lastFrame().triangles);
  state.counters["allocs_per_frame"] =
      state.iterations() ? double(allocations) / double(state.iterations()) : 0.0;
  renderer.reset();
}
BENCHMARK(BM_LevelFrameGl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
