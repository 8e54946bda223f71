#pragma once
// What the game binary does differently in the browser build; on the desktop each call is empty.
#include <functional>
#include <string>

namespace app::web {

#ifdef __EMSCRIPTEN__
inline constexpr bool kBrowser = true;
#else
inline constexpr bool kBrowser = false;
#endif

#ifdef __EMSCRIPTEN__
// Hands the frames to the browser: `frame` runs once per animation frame until it answers false,
// then `end` runs once. Returns at once, and main returns after it (the runtime stays alive for
// the frames): whatever the two use must live outside the caller's stack. (The desktop runs its
// frames in main's own loop.)
void RunFrames(std::function<bool()> frame, std::function<void()> end);
#endif
// The page found that the browser draws WebGL on the CPU (SwiftShader, llvmpipe): the window then
// asks for no multisampling. False on the desktop.
bool SoftwareRasteriser();
// Tells the page that the first frame is drawn (window.kestrumFirstFrame).
void FirstFrameDrawn();
// Gives the page the report of the run that ended (window.kestrumReport, <pre id="kestrum-report">).
void ReportReady(const std::string& json);

}  // namespace app::web
