#pragma once
// The OpenGL ES 3.0 renderer: for each enabled camera (in depth order) it clears to its sky
// gradient or colour, culls mesh renderers against the view frustum, draws the opaque queue
// grouped by material, the transparent queue back to front, then the particles (camera-facing
// quads and trail ribbons); then the UI overlay over everything. Draws into the default
// framebuffer of the GL context that is current when it is made (a window, or an offscreen one).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/renderer.h"

namespace engine {

class GlRenderer final : public Renderer {
 public:
  // `framebufferSize` answers the size to draw at, asked once per frame (windows resize).
  // Null with `error` set when the shaders do not build.
  static std::unique_ptr<GlRenderer> Create(Runtime& rt, std::function<glm::ivec2()> framebufferSize,
                                            std::string* error);
  ~GlRenderer() override;

  bool IsNull() const override { return false; }
  bool SaveScreenshot(const std::string& path, std::string* error) override;
  // The last frame drawn, as RGBA rows from the top; false when none was. Like SaveScreenshot,
  // call it before the window shows the frame.
  bool ReadPixels(std::vector<uint8_t>& rgba, glm::ivec2& size) const;

  struct State;  // GL objects and per-frame scratch (gl_renderer.cpp)

 protected:
  bool DrawFrame(RenderStats& stats) override;

 private:
  GlRenderer(Runtime& rt, std::function<glm::ivec2()> framebufferSize);
  std::function<glm::ivec2()> framebufferSize_;
  std::unique_ptr<State> s_;
};

}  // namespace engine
