#pragma once
// What the game binary shows: a window on the real clock, an offscreen GL context for a headless
// screenshot, or nothing at all (the null renderer) for other headless runs. It takes the
// screenshot the command line asks for and gives the report its drawing figures.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/options.h"
#include "engine/render/renderer.h"
#include "engine/scene/runtime.h"
#include "engine/window/window.h"
#include "engine/window/window_input.h"

namespace app {

class Display {
 public:
  // `lastFrame`: the frame the run will end on, when it is known in advance (0 otherwise).
  // Null with `error` set when a window or GL context was needed and could not be made.
  static std::unique_ptr<Display> Open(engine::Runtime& rt, const Options& options, long lastFrame,
                                       std::string* error);
  ~Display();

  // Before each frame: headless, only the frame to shoot and a sample of the others are drawn.
  void BeforeFrame(uint64_t frame);
  // After each frame: the screenshot when this frame is the one asked for (`last`: the run ends
  // after this frame), then the frame shown in the window.
  void AfterFrame(uint64_t frame, bool last);
  // What went wrong with the screenshot (not written, or never reached); empty when all is well.
  std::string ScreenshotProblem(uint64_t framesRun) const;
  // draw_calls_per_frame, triangles_per_frame and render_cpu_us_median: medians over the drawn
  // frames, null when none was.
  void Report(nlohmann::ordered_json& report) const;

  engine::WindowInput* windowInput() const { return input_.get(); }
  const engine::Renderer& renderer() const { return *renderer_; }

 private:
  Display() = default;
  std::string screenshot_;  // file to write, or empty
  long screenshotAt_ = 0;   // frame to shoot; 0: the last
  long target_ = 0;         // headless: the frame that will be shot, when known in advance; 0 otherwise
  bool sampling_ = false;   // headless with a screenshot: draw only some frames
  bool shot_ = false;
  std::string screenshotError_;
  std::unique_ptr<engine::Window> window_;  // declared first: the renderer's GL objects go before the context
  std::unique_ptr<engine::WindowInput> input_;
  std::unique_ptr<engine::Renderer> renderer_;
  engine::Runtime* rt_ = nullptr;
  // The browser drops a page's WebGL context when a phone puts it in the background and gives it
  // back empty: while lost nothing is drawn; once restored the renderer is made again, so every
  // shader, mesh and texture is uploaded anew.
  bool contextLost_ = false;
  bool contextRestored_ = false;
  static int OnContextLost(int, const void*, void* display);
  static int OnContextRestored(int, const void*, void* display);
};

}  // namespace app
