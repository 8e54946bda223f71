#pragma once
// The game's window and its OpenGL ES 3.0 context, on SDL2. The same code serves a desktop
// window and headless runs: with `offscreen` it uses SDL's offscreen video driver, which gives a
// real GLES context (Mesa llvmpipe) with no display, so screenshots work on a build machine.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

struct SDL_Window;

namespace engine {

struct WindowOptions {
  std::string title = "Kestrum";
  int width = 720;  // window coordinates; portrait like the phones the game is made for
  int height = 1280;
  bool offscreen = false;  // SDL's offscreen driver: no display needed, nothing shown
  bool vsync = true;
  int msaaSamples = 4;  // 0 for none; dropped silently where the driver refuses it
};

class Window {
 public:
  // Opens the window and makes its GL context current; null with `error` set when that fails.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Pixels of the framebuffer: larger than size() on a high-DPI screen.
  glm::ivec2 drawableSize() const;
  // Window coordinates, in which SDL reports the mouse.
  glm::ivec2 size() const;
  // Shows the frame drawn since the last call (waits for vsync when it is on); offscreen, hands
  // its work to the driver and keeps it readable.
  void Present();

  bool offscreen() const { return offscreen_; }
  int msaaSamples() const { return msaaSamples_; }
  SDL_Window* handle() const { return window_; }

 private:
  Window() = default;
  void WaitForDrawn();  // offscreen: until the frame handed over last is drawn
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  bool offscreen_ = false;
  int msaaSamples_ = 0;
  // Offscreen pacing (GL ES 3.0 sync objects, found through SDL: this library links no GL).
  void* fenceSync_ = nullptr;
  void* clientWaitSync_ = nullptr;
  void* deleteSync_ = nullptr;
  void* inFlight_ = nullptr;  // GLsync of the frame handed over last; null when none is
};

}  // namespace engine
