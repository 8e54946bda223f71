#include "app/display.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include "app/web.h"
#include "engine/log/alloc_counter.h"
#include "engine/log/log.h"
#include "engine/render/gl_renderer.h"

namespace app {

namespace {
// Headless, drawing every frame on a software rasteriser costs more than the rest of the game;
// a screenshot run draws its shot and every tenth frame, enough for the report's medians.
constexpr uint64_t kSampleEvery = 10;
}  // namespace

std::unique_ptr<Display> Display::Open(engine::Runtime& rt, const Options& options, long lastFrame,
                                       std::string* error) {
  std::unique_ptr<Display> d(new Display());
  d->rt_ = &rt;
  d->screenshot_ = options.screenshot;
  d->screenshotAt_ = options.screenshotAt.value_or(0);
  d->target_ = d->screenshotAt_ > 0 ? d->screenshotAt_ : lastFrame;
  // When the last frame is not known in advance (a run to a number of levels), every frame is drawn.
  d->sampling_ = options.headless && d->target_ > 0;
  rt.input().screenSize = glm::vec2(options.width, options.height);
  const bool draws = !options.headless || !options.screenshot.empty();
  if (!draws) {
    d->renderer_ = std::make_unique<engine::NullRenderer>(rt);
    return d;
  }
  engine::WindowOptions w;
  w.width = options.width;
  w.height = options.height;
  w.offscreen = options.headless;
  // A software rasteriser fills every sample on the CPU: at 4x, a 90 x 160 page's frames on
  // SwiftShader took the GPU process longer than the display's refresh, where without it they
  // fit with room to spare. A GPU resolves the samples at little cost, so they stay there.
  if (web::SoftwareRasteriser()) {
    w.msaaSamples = 0;
    engine::Log::Info("the browser draws WebGL in software: no multisampling");
  }
  const std::vector<uintptr_t> loadedBefore = alloc_counter::LoadedObjects();
  d->window_ = engine::Window::Open(w, error);
  if (!d->window_) return nullptr;
  engine::Window* window = d->window_.get();
  auto renderer = engine::GlRenderer::Create(
      rt, [window] { return window->drawableSize(); }, error);
  if (!renderer) return nullptr;
  alloc_counter::NoteGraphicsStack(loadedBefore);  // the shaders are built: the driver is all there
  d->renderer_ = std::move(renderer);
  if (!options.headless) d->input_ = std::make_unique<engine::WindowInput>(*window);
  rt.input().screenSize = glm::vec2(window->drawableSize());
#ifdef __EMSCRIPTEN__
  emscripten_set_webglcontextlost_callback("#canvas", d.get(), true, &Display::OnContextLost);
  emscripten_set_webglcontextrestored_callback("#canvas", d.get(), true, &Display::OnContextRestored);
#endif
  return d;
}

int Display::OnContextLost(int, const void*, void* display) {
  auto* d = static_cast<Display*>(display);
  d->contextLost_ = true;
  engine::Log::Warning("the WebGL context was lost; drawing stops until the browser restores it");
  return 1;  // handled: the browser may then restore it
}

int Display::OnContextRestored(int, const void*, void* display) {
  static_cast<Display*>(display)->contextRestored_ = true;
  return 1;
}

// The renderer's GL objects need the context that the window holds: they go first.
Display::~Display() {
  renderer_.reset();
}

void Display::BeforeFrame(uint64_t frame) {
  if (contextRestored_) {
    contextRestored_ = contextLost_ = false;
    engine::Window* window = window_.get();
    std::string error;
    renderer_.reset();  // its GL names belong to the lost context
    renderer_ = engine::GlRenderer::Create(
        *rt_, [window] { return window->drawableSize(); }, &error);
    if (renderer_) {
      engine::Log::Info("the WebGL context is back: shaders, meshes and textures uploaded again");
    } else {
      engine::Log::Error("the WebGL context came back but drawing cannot start again: " + error);
      renderer_ = std::make_unique<engine::NullRenderer>(*rt_);
    }
  }
  if (contextLost_) {
    renderer_->SetDrawing(false);
    return;
  }
  if (sampling_) renderer_->SetDrawing(frame == static_cast<uint64_t>(target_) || frame % kSampleEvery == 0);
}

void Display::AfterFrame(uint64_t frame, bool last) {
  const bool due = screenshotAt_ > 0 ? frame == static_cast<uint64_t>(screenshotAt_) : last;
  if (!screenshot_.empty() && !shot_ && due) {
    shot_ = true;
    if (!renderer_->SaveScreenshot(screenshot_, &screenshotError_) && screenshotError_.empty())
      screenshotError_ = "cannot write the screenshot '" + screenshot_ + "'";
  }
  if (window_) window_->Present();
}

std::string Display::ScreenshotProblem(uint64_t framesRun) const {
  if (screenshot_.empty()) return {};
  if (!screenshotError_.empty()) return screenshotError_;
  if (!shot_)
    return "no screenshot: the run ended after frame " + std::to_string(framesRun) + ", before frame " +
           std::to_string(screenshotAt_);
  return {};
}

void Display::Report(nlohmann::ordered_json& report) const {
  const auto drawCalls = renderer_->MedianDrawCalls();
  const auto triangles = renderer_->MedianTriangles();
  report["draw_calls_per_frame"] = drawCalls ? nlohmann::ordered_json(*drawCalls) : nlohmann::ordered_json();
  report["triangles_per_frame"] = triangles ? nlohmann::ordered_json(*triangles) : nlohmann::ordered_json();
  const auto cpu = renderer_->MedianCpuMicros();
  report["render_cpu_us_median"] = cpu ? nlohmann::ordered_json(*cpu) : nlohmann::ordered_json();
}

}  // namespace app
