#include "app/web.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <utility>

#ifdef __EMSCRIPTEN__
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/runtime.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#endif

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
  // 0: the browser's own frame rate (requestAnimationFrame). false: this returns, rather than
  // unwinding main's stack by a JavaScript throw, which with wasm exceptions runs the destructors
  // of everything on it (a frame would then use a destroyed run).
  emscripten_set_main_loop(Tick, 0, false);
}

// The texts on the screen now and the size each is drawn at, in drawable pixels (the page divides
// by its pixel ratio): how the page's tests measure the layout's text sizes.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kestrum_ui_texts() {
  static std::string json;
  nlohmann::json texts = nlohmann::json::array();
  if (engine::Runtime* rt = engine::Runtime::CurrentOrNull())
    if (const engine::UiSystem* ui = rt->FindService<engine::UiSystem>())
      ui->ForEachDrawn([&](const engine::Graphic& g) {
        const auto* text = dynamic_cast<const engine::Text*>(&g);
        const engine::RectTransform* rect = g.rectTransform();
        if (!text || text->text.empty() || !rect || !rect->laidOut()) return;
        texts.push_back({{"text", text->text}, {"px", static_cast<double>(text->fontSize) * rect->screenScale().y}});
      });
  json = texts.dump();
  return json.c_str();
}

bool SoftwareRasteriser() {
  return EM_ASM_INT({ return Module.kestrumSoftwareGl ? 1 : 0; }) != 0;
}

void FirstFrameDrawn() {
  EM_ASM({ if (Module.kestrumFirstFrame) Module.kestrumFirstFrame(); });
}

void ReportReady(const std::string& json) {
  EM_ASM({ if (Module.kestrumRunEnded) Module.kestrumRunEnded(UTF8ToString($0)); }, json.c_str());
}

#else

bool SoftwareRasteriser() { return false; }
void FirstFrameDrawn() {}
void ReportReady(const std::string&) {}

#endif

}  // namespace app::web
