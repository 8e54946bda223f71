#pragma once
// The renderer: a runtime system whose Render hook draws the frame once everything else of the
// frame has run. Two forms: GlRenderer (gl_renderer.h) draws with OpenGL ES 3.0; NullRenderer
// draws nothing, for tests and headless runs that take no screenshot. Both count what they draw
// per frame, for the run report.
//
// A renderer attaches itself to the runtime it is made for and must not outlive it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/assets/material.h"
#include "engine/assets/mesh.h"
#include "engine/scene/runtime.h"

namespace engine {

struct RenderStats {
  int drawCalls = 0;
  int shadowDrawCalls = 0;  // of drawCalls, those of the shadow pass
  int64_t triangles = 0;
  int culled = 0;  // mesh renderers left out because no camera sees them
  int meshUploads = 0;  // meshes copied to the GPU (new, or changed since their last copy)
  int meshesOnGpu = 0;  // GPU copies held at the end of the frame
  // The renderer's own CPU work (collecting, culling, sorting, instance and particle data), not
  // the driver's time inside GL calls.
  double cpuMicros = 0;
};

class Renderer : public RuntimeSystem {
 public:
  explicit Renderer(Runtime& rt);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  int Order() const override { return 1000; }  // after every other system's Render (the UI's)
  void Render() final;

  virtual bool IsNull() const = 0;

  // Whether the frames from now on are drawn (on by default). A run that only needs a few
  // pictures skips the rest: a skipped frame draws nothing and counts as not drawn.
  void SetDrawing(bool drawing) { drawing_ = drawing; }

  // Draws a mesh in this frame only, as if a mesh renderer held it (every submesh with `material`).
  void DrawMesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material, const glm::mat4& model,
                int layer = 0);

  // Writes the last frame drawn as a PNG file (call it after the frame, before the window shows
  // it). False with a message when there is no picture or the file cannot be written.
  virtual bool SaveScreenshot(const std::string& path, std::string* error);

  const RenderStats& lastFrame() const { return last_; }
  // Wall time of the last Render call, drawn or not (0 for the null renderer but its bookkeeping).
  double lastRenderSeconds() const { return lastSeconds_; }
  bool lastFrameDrawn() const { return lastDrawn_; }
  size_t framesDrawn() const { return drawCalls_.size(); }
  // Medians over the frames drawn; empty when none was.
  std::optional<double> MedianDrawCalls() const;
  std::optional<double> MedianTriangles() const;
  std::optional<double> MedianCpuMicros() const;

  // The renderer attached to `rt`, or null.
  static Renderer* Of(Runtime& rt);

 protected:
  struct QueuedMesh {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    glm::mat4 model{1.0f};
    int layer = 0;
  };
  // Draws the frame; false when nothing was drawn.
  virtual bool DrawFrame(RenderStats& stats) = 0;
  const std::vector<QueuedMesh>& queuedMeshes() const { return queued_; }

  Runtime& rt_;

 private:
  std::vector<QueuedMesh> queued_;
  RenderStats last_;
  bool lastDrawn_ = false;
  bool drawing_ = true;
  double lastSeconds_ = 0;
  std::vector<int> drawCalls_;      // per drawn frame
  std::vector<int64_t> triangles_;  // per drawn frame
  std::vector<double> cpuMicros_;   // per drawn frame
};

// Draws nothing; the frame's queued meshes and UI quads are dropped.
class NullRenderer final : public Renderer {
 public:
  using Renderer::Renderer;
  bool IsNull() const override { return true; }

 protected:
  bool DrawFrame(RenderStats&) override { return false; }
};

// Registers Camera, Light and the texture asset kind, and what RegisterRenderComponents
// registers (MeshRenderer, ParticleSystem, meshes). Idempotent.
void RegisterRendererComponents();

}  // namespace engine
