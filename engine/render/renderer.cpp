/*
 * Wraps the drawing of a frame in the bookkeeping that both renderer forms share: the derived
 * DrawFrame draws, while Render times it, keeps its counts and then empties the meshes and UI
 * quads queued for that frame. Construction hooks the renderer into the runtime and into a service
 * slot, through which Of finds it, and destruction undoes both. The medians are worked out on
 * request from the samples of drawn frames.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <chrono>

#include "engine/log/alloc_role.h"
#include "engine/render/ui_draw_list.h"

namespace engine {
namespace {

// Which renderer a runtime has, so the UI and the tools can reach it without owning it.
struct RendererSlot {
  Renderer* renderer = nullptr;
};

// Works on a copy, so the samples stay in frame order. For an even count the lower middle is the
// largest value left of the upper one: {4, 1, 3, 2} gives 3 and 2, so 2.5.
template <class T>
std::optional<double> Median(const std::vector<T>& values) {
  if (values.empty()) return std::nullopt;
  std::vector<T> v = values;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = static_cast<double>(v[mid]);
  if (v.size() % 2 == 1) return upper;
  const double lower =
      static_cast<double>(*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)));
  return (lower + upper) / 2.0;
}

}  // namespace

Renderer::Renderer(Runtime& rt) : rt_(rt) {
  rt_.Service<RendererSlot>().renderer = this;
  rt_.AddSystem(this);
  drawCalls_.reserve(4096);
  triangles_.reserve(4096);
  cpuMicros_.reserve(4096);
}

Renderer::~Renderer() {
  rt_.RemoveSystem(this);
  // The slot is cleared only while it still points here; a renderer made later may have taken it
  // over.
  if (auto* slot = rt_.FindService<RendererSlot>(); slot && slot->renderer == this) slot->renderer = nullptr;
}

Renderer* Renderer::Of(Runtime& rt) {
  auto* slot = rt.FindService<RendererSlot>();
  return slot ? slot->renderer : nullptr;
}

void Renderer::DrawMesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material,
                        const glm::mat4& model, int layer) {
  if (!mesh) return;
  queued_.push_back({std::move(mesh), std::move(material), model, layer});
}

void Renderer::Render() {
  const auto start = std::chrono::steady_clock::now();
  last_ = {};
  {
    const alloc_role::DriverWork driver;
    lastDrawn_ = drawing_ && DrawFrame(last_);
  }
  if (lastDrawn_) {
    drawCalls_.push_back(last_.drawCalls);
    triangles_.push_back(last_.triangles);
    cpuMicros_.push_back(last_.cpuMicros);
  }
  // Emptied even when the frame was skipped, or its meshes would pile up and appear in a later
  // one.
  queued_.clear();
  rt_.Service<UiDrawList>().Clear();
  lastSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Renderer::SaveScreenshot(const std::string& /*path*/, std::string* error) {
  if (error) *error = "this renderer draws no picture";
  return false;
}

std::optional<double> Renderer::MedianDrawCalls() const {
  return Median(drawCalls_);
}
std::optional<double> Renderer::MedianTriangles() const {
  return Median(triangles_);
}

}  // namespace engine

namespace engine {
std::optional<double> Renderer::MedianCpuMicros() const {
  return Median(cpuMicros_);
}
}  // namespace engine
