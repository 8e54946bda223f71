#pragma once
// Keys and the primary pointer. An InputSource (the window, autoplay or a test script) feeds
// events once per frame; the game reads "went down this frame", "went up this frame" and "held".
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

enum class Key : uint8_t {
  None, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Space, Escape, Return, Left, Right, Up, Down,
  Count
};

struct InputEvent {
  enum class Kind : uint8_t { KeyDown, KeyUp, PointerDown, PointerUp, PointerMove, Quit };
  Kind kind;
  Key key = Key::None;
  glm::vec2 position{0.0f};  // pointer events: pixels from the top-left corner of the screen
};

struct InputState {
  std::array<bool, static_cast<size_t>(Key::Count)> held{};
  std::array<bool, static_cast<size_t>(Key::Count)> down{};
  std::array<bool, static_cast<size_t>(Key::Count)> up{};
  bool pointerHeld = false;
  bool pointerDown = false;
  bool pointerUp = false;
  glm::vec2 pointerPosition{0.0f};
  bool quitRequested = false;
  glm::vec2 screenSize{720.0f, 1280.0f};

  void BeginFrame();  // clears the this-frame flags
  void Apply(const InputEvent& event);
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Appends this frame's events; called once per frame by the runtime.
  virtual void Poll(uint64_t frame, std::vector<InputEvent>& out) = 0;
};

// Events queued by frame number, for tests and scripted runs. Events for a frame already past
// are delivered at the next poll.
class ScriptedInput final : public InputSource {
 public:
  void At(uint64_t frame, InputEvent event);
  void Poll(uint64_t frame, std::vector<InputEvent>& out) override;
  void PressKey(uint64_t frame, Key key);        // down at frame, up at frame + 1
  void PointerDown(uint64_t frame, glm::vec2 position);
  void PointerUp(uint64_t frame, glm::vec2 position);

 private:
  struct Timed {
    uint64_t frame;
    InputEvent event;
  };
  std::vector<Timed> pending_;
};

class Input {
 public:
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool GetKey(Key key);
  // Button 0 is the primary pointer (mouse button or touch).
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static bool GetMouseButton(int button);
  static glm::vec2 mousePosition();
  static glm::vec2 screenSize();

  static void Bind(InputState* state);
  static InputState* State();
};

}  // namespace engine
