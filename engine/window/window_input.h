#pragma once
// Input from the window: SDL's events turned into the engine's input events, once per frame.
// Mouse and touch both drive the primary pointer (the first finger down owns it until it lifts);
// positions are framebuffer pixels from the top-left corner, the same units the renderer and the
// UI use, so a tap lands where it is drawn on a high-DPI screen too. Esc and closing the window
// ask the game to quit.
#include <cstdint>
#include <vector>

#include "engine/input/input.h"

union SDL_Event;

namespace engine {

class Window;

class WindowInput final : public InputSource {
 public:
  explicit WindowInput(Window& window) : window_(window) {}
  void Poll(uint64_t frame, std::vector<InputEvent>& out) override;
  // Events of `also` (autoplay, a script) follow the window's every frame, so a window driven
  // by another source still answers its events and can be closed. Null to stop.
  void Chain(InputSource* also) { also_ = also; }

  // One SDL event to engine events (public for tests).
  void Translate(const SDL_Event& event, std::vector<InputEvent>& out);

 private:
  glm::vec2 PixelsPerWindowUnit() const;
  void ReleaseAll(std::vector<InputEvent>& out);

  Window& window_;
  InputSource* also_ = nullptr;
  bool mouseHeld_ = false;
  int64_t finger_ = -1;        // SDL finger id owning the pointer; -1 when no finger does
  std::vector<int64_t> otherFingers_;  // fingers down beside it: the pointer is up when the last lifts
  std::vector<Key> heldKeys_;  // released on focus loss, whose key-up SDL never sends
};

// SDL key code to engine key; Key::None for keys the game has no name for.
Key KeyFromSdl(int32_t keycode);

}  // namespace engine
