/*
 * Turns input events into held state and one-frame flags, which the static queries read from the
 * bound state. BeginFrame has to run before a frame's events are applied, or the flags of the
 * frame before would still show. Scripted input keeps events with their frame numbers until a poll
 * reaches them.
 */
#include "engine/input/input.h"

#include <algorithm>

namespace engine {
namespace {
InputState* g_state = nullptr;
// Stands in while no state is bound, so the queries have something to read instead of a null
// pointer.
InputState g_fallback;
}  // namespace

void InputState::BeginFrame() {
  down.fill(false);
  up.fill(false);
  pointerDown = false;
  pointerUp = false;
}

void InputState::Apply(const InputEvent& event) {
  const auto k = static_cast<size_t>(event.key);
  switch (event.kind) {
    case InputEvent::Kind::KeyDown:
      // Only a change from released to held counts, so repeated key-down events of a held key are
      // not new presses.
      if (!held[k]) down[k] = true;
      held[k] = true;
      break;
    case InputEvent::Kind::KeyUp:
      // A press and release within one frame leave both flags set and the key not held, so a quick
      // tap is still seen.
      if (held[k]) up[k] = true;
      held[k] = false;
      break;
    case InputEvent::Kind::PointerDown:
      pointerPosition = event.position;
      if (!pointerHeld) pointerDown = true;
      pointerHeld = true;
      break;
    case InputEvent::Kind::PointerUp:
      pointerPosition = event.position;
      if (pointerHeld) pointerUp = true;
      pointerHeld = false;
      break;
    case InputEvent::Kind::PointerMove:
      pointerPosition = event.position;
      break;
    case InputEvent::Kind::Quit:
      quitRequested = true;
      break;
  }
}

void ScriptedInput::At(uint64_t frame, InputEvent event) { pending_.push_back({frame, event}); }

void ScriptedInput::PressKey(uint64_t frame, Key key) {
  At(frame, {InputEvent::Kind::KeyDown, key, {}});
  At(frame + 1, {InputEvent::Kind::KeyUp, key, {}});
}

void ScriptedInput::PointerDown(uint64_t frame, glm::vec2 position) {
  At(frame, {InputEvent::Kind::PointerDown, Key::None, position});
}

void ScriptedInput::PointerUp(uint64_t frame, glm::vec2 position) {
  At(frame, {InputEvent::Kind::PointerUp, Key::None, position});
}

void ScriptedInput::Poll(uint64_t frame, std::vector<InputEvent>& out) {
  // Stable: events of one frame keep the order they were queued in.
  auto due = std::stable_partition(pending_.begin(), pending_.end(),
                                   [frame](const Timed& t) { return t.frame <= frame; });
  // Delivery follows queue order, not frame order: polled at frame 8, an event queued for 7 comes
  // out before one queued later for 5.
  for (auto it = pending_.begin(); it != due; ++it) out.push_back(it->event);
  pending_.erase(pending_.begin(), due);
}

// The state is not owned and must outlive its binding; binding null brings the fallback back.
void Input::Bind(InputState* state) { g_state = state; }
InputState* Input::State() { return g_state ? g_state : &g_fallback; }

bool Input::GetKeyDown(Key key) { return State()->down[static_cast<size_t>(key)]; }
bool Input::GetKeyUp(Key key) { return State()->up[static_cast<size_t>(key)]; }
bool Input::GetKey(Key key) { return State()->held[static_cast<size_t>(key)]; }
bool Input::GetMouseButtonDown(int button) { return button == 0 && State()->pointerDown; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && State()->pointerUp; }
bool Input::GetMouseButton(int button) { return button == 0 && State()->pointerHeld; }
glm::vec2 Input::mousePosition() { return State()->pointerPosition; }
glm::vec2 Input::screenSize() { return State()->screenSize; }

}  // namespace engine
