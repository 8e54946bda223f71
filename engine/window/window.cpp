#include "engine/window/window.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#include <link.h>
#endif

#include <string>

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include "engine/log/alloc_role.h"

namespace engine {
namespace {

void RequestEsContext(int msaaSamples) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, msaaSamples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, msaaSamples > 0 ? msaaSamples : 0);
}

// SDL unloads the GL library with the last GL window, and the driver (Mesa's, with LLVM) goes
// with it, although the next window loads it all again. Keeping every library loaded at that
// moment resident spares those reloads, and lets the leak checker name the driver's
// process-lifetime allocations (an unloaded library leaves them anonymous, where no suppression
// can reach them). RTLD_NOLOAD only marks what is already there.
void KeepDriverLoaded() {
#ifdef __EMSCRIPTEN__
  // The browser's WebGL is no library of ours to keep.
#else
  static const bool done = [] {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
          if (info->dlpi_name && info->dlpi_name[0])
            dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
          return 0;
        },
        nullptr);
    return true;
  }();
  (void)done;
#endif
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string* error) {
  auto fail = [error](std::string what) -> std::unique_ptr<Window> {
    if (error) *error = std::move(what) + ": " + SDL_GetError();
    return nullptr;
  };
  // A headless run must never pop up a window, whatever the environment says.
  // A window goes where the environment says (SDL_VIDEODRIVER, or SDL's own order).
  if (options.offscreen)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  else
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  // Touch drives the pointer through touch events; SDL's synthesised mouse copies are ignored
  // by the input source, and mouse clicks must not come back as fake touches.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("cannot start SDL's video");
  // Without a display SDL falls back to a driver that shows nothing; a window nobody can see
  // (or close) would run for ever.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!options.offscreen && (driver == "offscreen" || driver == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (error) *error = "no display to open a window on (SDL found only its '" + driver + "' video driver)";
    return nullptr;
  }

  std::unique_ptr<Window> w(new Window());
  w->offscreen_ = options.offscreen;
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
  // Multisampling first; some drivers refuse it, and a jagged picture beats no picture.
  const int attempts[] = {options.msaaSamples, 0};
  for (int samples : attempts) {
    if (samples < 0) continue;
    RequestEsContext(samples);
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
    if (w->window_) w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_) {
      w->msaaSamples_ = samples;
      break;
    }
    if (w->window_) SDL_DestroyWindow(w->window_);
    w->window_ = nullptr;
    if (samples == 0) break;
  }
  // On failure `w` still closes SDL's video again as it goes.
  if (!w->window_ || !w->context_) return fail("cannot open an OpenGL ES 3.0 window");
  SDL_GL_MakeCurrent(w->window_, w->context_);
  KeepDriverLoaded();
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  return w;
}

Window::~Window() {
  if (inFlight_) WaitForDrawn();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

glm::ivec2 Window::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

glm::ivec2 Window::size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

// Offscreen nothing is shown, and not swapping keeps the last frame readable. But a swap is also
// what paces the game to the rasteriser: without one, Mesa's llvmpipe takes frame after frame
// from the game while its threads are still drawing earlier ones, and each queued frame holds its
// binned triangles, so a drawn headless run grew to gigabytes (with one rasteriser thread, which
// draws each frame as it is handed over, it stayed near 150 MB). As a swap chain would, each frame
// is handed over at once (a fence flushes it) and the next waits until the one before is drawn:
// one frame at most is in the driver's hands while the game works on the next.
void Window::Present() {
  const alloc_role::DriverWork driver;
  if (!offscreen_) {
    SDL_GL_SwapWindow(window_);
    return;
  }
  if (!fenceSync_) {
    fenceSync_ = SDL_GL_GetProcAddress("glFenceSync");
    clientWaitSync_ = SDL_GL_GetProcAddress("glClientWaitSync");
    deleteSync_ = SDL_GL_GetProcAddress("glDeleteSync");
    if (!fenceSync_ || !clientWaitSync_ || !deleteSync_) return;
  }
  WaitForDrawn();
  const auto fence = reinterpret_cast<PFNGLFENCESYNCPROC>(fenceSync_);
  const auto wait = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(clientWaitSync_);
  inFlight_ = fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Handed over now, not waited for: the game goes on with the next frame meanwhile.
  if (inFlight_) wait(static_cast<GLsync>(inFlight_), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
}

void Window::WaitForDrawn() {
  if (!inFlight_) return;
  const auto wait = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(clientWaitSync_);
  const auto remove = reinterpret_cast<PFNGLDELETESYNCPROC>(deleteSync_);
  constexpr GLuint64 kSecond = 1000000000;
  GLenum result = GL_TIMEOUT_EXPIRED;
  for (int tries = 0; tries < 60 && result == GL_TIMEOUT_EXPIRED; ++tries)
    result = wait(static_cast<GLsync>(inFlight_), GL_SYNC_FLUSH_COMMANDS_BIT, kSecond);
  remove(static_cast<GLsync>(inFlight_));
  inFlight_ = nullptr;
}

}  // namespace engine
