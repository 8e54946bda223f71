// Cutting closed meshes of about 1k, 10k and 100k triangles into two capped parts: time per cut
// and source triangles per second. A cutter that cuts again reuses its scratch space; the one-off
// cut pays for a fresh cutter (and GLU tessellator) each time.
#include <benchmark/benchmark.h>

#include "engine/slicer/mesh_cut.h"
#include "tests/engine/slicer/shapes.h"

namespace {

// Spheres of 1,040, 10,240 and 100,000 triangles.
engine::Mesh SphereOf(int64_t triangles) {
  if (triangles <= 1000) return shapes::Sphere(1, 20, 26);
  if (triangles <= 10000) return shapes::Sphere(1, 64, 80);
  return shapes::Sphere(1, 200, 250);
}

const engine::CutPlane kPlane{{0.1f, 0.2f, -0.05f}, {0.3f, 1.0f, 0.2f}};

void BM_Cut(benchmark::State& state) {
  const engine::Mesh mesh = SphereOf(state.range(0));
  engine::MeshCutter cutter;
  for (auto _ : state) {
    auto cut = cutter.Cut(mesh, kPlane);
    benchmark::DoNotOptimize(cut);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(mesh.triangleCount()));
  state.counters["triangles"] = double(mesh.triangleCount());
}
BENCHMARK(BM_Cut)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_CutOneOff(benchmark::State& state) {
  const engine::Mesh mesh = SphereOf(state.range(0));
  for (auto _ : state) {
    auto cut = engine::CutMesh(mesh, kPlane);
    benchmark::DoNotOptimize(cut);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(mesh.triangleCount()));
}
BENCHMARK(BM_CutOneOff)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A concave cut with two outlines per cap.
void BM_CutTorus(benchmark::State& state) {
  const engine::Mesh mesh = shapes::Torus(2, 0.5f, 100, 50);
  engine::MeshCutter cutter;
  const engine::CutPlane plane{{0, 0, 0.05f}, {0, 0.1f, 1}};
  for (auto _ : state) {
    auto cut = cutter.Cut(mesh, plane);
    benchmark::DoNotOptimize(cut);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(mesh.triangleCount()));
  state.counters["triangles"] = double(mesh.triangleCount());
}
BENCHMARK(BM_CutTorus)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
