#include "app/web.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <utility>

namespace app::web {

#ifdef __EMSCRIPTEN__
namespace {

std::function<bool()> g_frame;
std::function<void()> g_end;

void Tick() {
  if (g_frame()) return;
  emscripten_cancel_main_loop();
  g_end();
}

}  // namespace

void RunFrames(std::function<bool()> frame, std::function<void()> end) {
  g_frame = std::move(frame);
  g_end = std::move(end);
  EM_ASM({ Module.kestrumFrames = true; });
  // 0: the browser's own frame rate (requestAnimationFrame); true: main does not return, so what
  // it holds on its stack stays valid for every frame.
  emscripten_set_main_loop(Tick, 0, true);
}

void FirstFrameDrawn() {
  EM_ASM({ if (Module.kestrumFirstFrame) Module.kestrumFirstFrame(); });
}

void ReportReady(const std::string& json) {
  EM_ASM({ if (Module.kestrumRunEnded) Module.kestrumRunEnded(UTF8ToString($0)); }, json.c_str());
}

#else

void FirstFrameDrawn() {}
void ReportReady(const std::string&) {}

#endif

}  // namespace app::web
