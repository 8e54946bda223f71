/*
 * Turns SDL's queued events into the engine's input events for one frame. Poll refreshes the
 * screen size, passes each queued event through Translate, which appends to the caller's list,
 * then lets the chained source add its own. Translate remembers the held keys and whether the
 * mouse or a finger owns the pointer, and ReleaseAll uses that state to end open presses when
 * focus is lost. Mouse and finger never own the pointer together: whichever presses first shuts
 * the other out until its release.
 */
#include "engine/window/window_input.h"

#include <algorithm>

#include <SDL2/SDL.h>

#include "engine/window/window.h"

namespace engine {

Key KeyFromSdl(int32_t keycode) {
  // Letters map by offset, so the engine's keys must run from A to Z without gaps, as SDL's codes
  // do: SDLK_c is 2 past SDLK_a and gives Key::A + 2.
  if (keycode >= SDLK_a && keycode <= SDLK_z)
    return static_cast<Key>(static_cast<int>(Key::A) + (keycode - SDLK_a));
  switch (keycode) {
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_RETURN:
      return Key::Return;
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    default:
      return Key::None;
  }
}

// A 720x1280 window with a 1440x2560 framebuffer gives (2, 2), so a click at (100, 50) lands on
// pixel (200, 100). A window with no width or height gets a scale of 1 instead of a division by
// zero.
glm::vec2 WindowInput::PixelsPerWindowUnit() const {
  const glm::vec2 units(window_.size());
  const glm::vec2 pixels(window_.drawableSize());
  if (units.x <= 0 || units.y <= 0) return glm::vec2(1.0f);
  return pixels / units;
}

void WindowInput::Poll(uint64_t frame, std::vector<InputEvent>& out) {
  // The screen the game sees is the framebuffer, which a resize or a move to another monitor changes.
  Input::State()->screenSize = glm::vec2(window_.drawableSize());
  SDL_Event event;
  while (SDL_PollEvent(&event)) Translate(event, out);
  if (also_) also_->Poll(frame, out);
}

// The pointer goes up at the position held in Input's state, since losing focus brings none of its
// own. With the state cleared, a mouse or finger release that arrives later matches nothing and is
// dropped.
void WindowInput::ReleaseAll(std::vector<InputEvent>& out) {
  if (mouseHeld_ || finger_ >= 0)
    out.push_back({InputEvent::Kind::PointerUp, Key::None, Input::State()->pointerPosition});
  mouseHeld_ = false;
  finger_ = -1;
  otherFingers_.clear();
  for (Key k : heldKeys_) out.push_back({InputEvent::Kind::KeyUp, k, {}});
  heldKeys_.clear();
}

void WindowInput::Translate(const SDL_Event& event, std::vector<InputEvent>& out) {
  using Kind = InputEvent::Kind;
  switch (event.type) {
    case SDL_QUIT:
      out.push_back({Kind::Quit});
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) out.push_back({Kind::Quit});
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll(out);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) break;
      const Key key = KeyFromSdl(event.key.keysym.sym);
      if (key == Key::None) break;
      const bool down = event.type == SDL_KEYDOWN;
      out.push_back({down ? Kind::KeyDown : Kind::KeyUp, key, {}});
      if (down) {
        if (std::find(heldKeys_.begin(), heldKeys_.end(), key) == heldKeys_.end()) heldKeys_.push_back(key);
      } else {
        std::erase(heldKeys_, key);
      }
      if (down && key == Key::Escape) out.push_back({Kind::Quit});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touches arrive as finger events; SDL's mouse copies of them would press twice.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      if (finger_ >= 0) break;
      const glm::vec2 at = glm::vec2(event.button.x, event.button.y) * PixelsPerWindowUnit();
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // Drops a second press while held, and a release whose press was never passed on or was
      // already ended by ReleaseAll.
      if (down == mouseHeld_) break;
      mouseHeld_ = down;
      out.push_back({down ? Kind::PointerDown : Kind::PointerUp, Key::None, at});
      break;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID || finger_ >= 0) break;
      out.push_back(
          {Kind::PointerMove, Key::None, glm::vec2(event.motion.x, event.motion.y) * PixelsPerWindowUnit()});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // SDL gives finger positions as fractions of the window, so they scale by the framebuffer
      // directly: (0.5, 0.25) of 1440x2560 is (720, 640).
      const glm::vec2 at = glm::vec2(event.tfinger.x, event.tfinger.y) * glm::vec2(window_.drawableSize());
      const int64_t id = event.tfinger.fingerId;
      // Any finger down keeps the pointer pressed: it is released when the last one lifts, and a
      // finger still down takes over the pointer's position when the one that had it lifts.
      if (event.type == SDL_FINGERDOWN) {
        // A finger that lands during a mouse press is not recorded, so its later motion and lift
        // are ignored too.
        if (mouseHeld_) break;
        if (finger_ >= 0) {
          if (id != finger_ && std::find(otherFingers_.begin(), otherFingers_.end(), id) == otherFingers_.end())
            otherFingers_.push_back(id);
          break;
        }
        finger_ = id;
        out.push_back({Kind::PointerDown, Key::None, at});
      } else if (id == finger_) {
        if (event.type == SDL_FINGERUP) {
          if (!otherFingers_.empty()) {
            // The longest-waiting finger inherits the pointer without an event; the game sees its
            // position at its next motion.
            finger_ = otherFingers_.front();
            otherFingers_.erase(otherFingers_.begin());
            break;
          }
          finger_ = -1;
        }
        out.push_back({event.type == SDL_FINGERUP ? Kind::PointerUp : Kind::PointerMove, Key::None, at});
      } else if (event.type == SDL_FINGERUP) {
        std::erase(otherFingers_, id);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace engine
