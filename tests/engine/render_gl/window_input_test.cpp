// The window and its input on SDL's offscreen driver: what SDL events become for the game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include "engine/scene/runtime.h"
#include "engine/window/window.h"
#include "engine/window/window_input.h"

namespace {

using engine::InputEvent;
using Kind = engine::InputEvent::Kind;
using engine::Key;

// Each test gets a fresh offscreen window and feeds hand-built SDL events straight to
// WindowInput::Translate, past SDL's queue; the last test instead goes through the queue and the
// runtime. What is held carries over from one Translate call to the next, so the order of calls
// inside a test matters.
class WindowInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::WindowOptions o;
    o.offscreen = true;
    // With 180 by 320 the finger fractions used below land on whole pixels (0.5 of 180 is 90, 0.25
    // of 320 is 80), so positions can be compared exactly.
    o.width = 180;
    o.height = 320;
    std::string error;
    window = engine::Window::Open(o, &error);
    // A failed assertion leaves SetUp before the null window is dereferenced, and gtest then skips
    // the test body.
    ASSERT_TRUE(window) << error;
    input = std::make_unique<engine::WindowInput>(*window);
  }
  // Starts from an empty vector for each event, so an empty result means that this one event was
  // swallowed.
  std::vector<InputEvent> Translate(const SDL_Event& e) {
    std::vector<InputEvent> out;
    input->Translate(e, out);
    return out;
  }
  // Shares its name with the key type. A name before :: is looked up among types and namespaces
  // only, so Key::G in the tests is still engine::Key, while Key(...) calls this helper.
  static SDL_Event Key(Uint32 type, SDL_Keycode code, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = code;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  // SDL_Event is a union with separate layouts for motion and buttons, so the position has to go
  // into the member that matches the type. The button argument is ignored for motion.
  static SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.which = which;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.which = which;
      e.button.button = button;
    }
    return e;
  }
  // x and y are fractions of the window from 0 to 1, as SDL reports touches, not pixels.
  static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  static SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
  }

  // Declared before input so that it is destroyed after it: input was built on *window, and
  // members go in reverse order.
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::WindowInput> input;
};

TEST_F(WindowInputTest, OpensAPortraitGlEs3ContextOffscreen) {
  EXPECT_EQ(window->drawableSize(), glm::ivec2(180, 320));
  EXPECT_EQ(window->size(), glm::ivec2(180, 320));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // glGetString gives null when no context is current, so this also shows that Open made one
  // current on this thread.
  ASSERT_TRUE(version);
  // Eleven characters cover just the prefix, so 3.0, 3.1 and 3.2 all pass.
  EXPECT_EQ(std::strncmp(version, "OpenGL ES 3", 11), 0) << version;
}

TEST_F(WindowInputTest, KeysAndQuitRequests) {
  struct Case {
    const char* name;
    SDL_Event event;
    std::vector<InputEvent> expected;
  };
  // The rows share one WindowInput and run in order, so G is pressed before it is released. Space
  // and Escape stay held to the end, yet the last two rows expect a lone Quit: quitting releases
  // nothing.
  const Case cases[] = {
      {"G down", Key(SDL_KEYDOWN, SDLK_g), {{Kind::KeyDown, Key::G}}},
      {"G up", Key(SDL_KEYUP, SDLK_g), {{Kind::KeyUp, Key::G}}},
      {"auto-repeat is no new press", Key(SDL_KEYDOWN, SDLK_g, true), {}},
      {"space", Key(SDL_KEYDOWN, SDLK_SPACE), {{Kind::KeyDown, Key::Space}}},
      {"a key the game has no name for", Key(SDL_KEYDOWN, SDLK_F5), {}},
      {"Esc quits", Key(SDL_KEYDOWN, SDLK_ESCAPE), {{Kind::KeyDown, Key::Escape}, {Kind::Quit}}},
      {"closing the window quits", WindowEvent(SDL_WINDOWEVENT_CLOSE), {{Kind::Quit}}},
      {"so does the system's quit", SDL_Event{SDL_QUIT}, {{Kind::Quit}}},
  };
  for (const Case& c : cases) {
    const auto got = Translate(c.event);
    // Fatal, because the loop below indexes both vectors by got's size.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.name;
      EXPECT_EQ(got[i].key, c.expected[i].key) << c.name;
    }
  }
}

TEST_F(WindowInputTest, MouseAndTouchShareThePrimaryPointerOnce) {
  // The left button presses; SDL's mouse copies of touches and other buttons do not.
  auto down = Translate(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].kind, Kind::PointerDown);
  EXPECT_EQ(down[0].position, glm::vec2(10, 20));
  EXPECT_TRUE(Translate(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_TOUCH_MOUSEID)).empty());
  // Finger 7 is refused and never lifted, yet finger 1 below still gets its own PointerDown and
  // PointerUp. A refused finger must therefore not count as down, or finger 1's lift would not be
  // the last.
  EXPECT_TRUE(Translate(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f)).empty()) << "the mouse holds the pointer";
  auto up = Translate(Mouse(SDL_MOUSEBUTTONUP, 12, 22));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].kind, Kind::PointerUp);
  EXPECT_TRUE(Translate(Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, 0, SDL_BUTTON_RIGHT)).empty());

  // The first finger owns the pointer, in framebuffer pixels; a second finger changes nothing.
  auto touch = Translate(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f));
  ASSERT_EQ(touch.size(), 1u);
  EXPECT_EQ(touch[0].kind, Kind::PointerDown);
  // 0.5 * 180 = 90 and 0.25 * 320 = 80.
  EXPECT_EQ(touch[0].position, glm::vec2(90, 80));
  EXPECT_TRUE(Translate(Finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f)).empty());
  EXPECT_TRUE(Translate(Finger(SDL_FINGERUP, 2, 0.1f, 0.1f)).empty());
  EXPECT_TRUE(Translate(Mouse(SDL_MOUSEMOTION, 5, 5)).empty()) << "the mouse waits while a finger holds";
  auto move = Translate(Finger(SDL_FINGERMOTION, 1, 0.5f, 0.5f));
  ASSERT_EQ(move.size(), 1u);
  EXPECT_EQ(move[0].kind, Kind::PointerMove);
  auto lift = Translate(Finger(SDL_FINGERUP, 1, 0.5f, 0.5f));
  ASSERT_EQ(lift.size(), 1u);
  EXPECT_EQ(lift[0].kind, Kind::PointerUp);
  // The release carries the place of the lift, 0.5 * 320 = 160 down, not that of the press.
  EXPECT_EQ(lift[0].position, glm::vec2(90, 160));
}

// Any finger down keeps the knife going: the pointer is released when the last finger lifts,
// whichever lifted first, and a finger left down carries the pointer on.
TEST_F(WindowInputTest, ThePointerIsReleasedWhenTheLastFingerLifts) {
  ASSERT_EQ(Translate(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f)).size(), 1u);
  EXPECT_TRUE(Translate(Finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f)).empty());
  EXPECT_TRUE(Translate(Finger(SDL_FINGERDOWN, 3, 0.2f, 0.2f)).empty());
  EXPECT_TRUE(Translate(Finger(SDL_FINGERUP, 1, 0.5f, 0.25f)).empty()) << "fingers 2 and 3 are still down";
  EXPECT_TRUE(Translate(Finger(SDL_FINGERUP, 3, 0.2f, 0.2f)).empty()) << "finger 2 is still down";
  // Finger 2 gave no event when it went down, but as the last one left it now moves the pointer,
  // with no second PointerDown in between.
  auto move = Translate(Finger(SDL_FINGERMOTION, 2, 0.5f, 0.5f));
  ASSERT_EQ(move.size(), 1u);
  EXPECT_EQ(move[0].kind, Kind::PointerMove);
  EXPECT_EQ(move[0].position, glm::vec2(90, 160));
  auto lift = Translate(Finger(SDL_FINGERUP, 2, 0.5f, 0.5f));
  ASSERT_EQ(lift.size(), 1u);
  EXPECT_EQ(lift[0].kind, Kind::PointerUp);
  // A stray up of a finger never seen, and the next touch, start clean.
  EXPECT_TRUE(Translate(Finger(SDL_FINGERUP, 9, 0.1f, 0.1f)).empty());
  auto again = Translate(Finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].kind, Kind::PointerDown);
  // One finger down and up again ends the press, so the stray up of finger 9 left no wrong count
  // behind.
  ASSERT_EQ(Translate(Finger(SDL_FINGERUP, 4, 0.5f, 0.5f)).size(), 1u);
}

TEST_F(WindowInputTest, LosingFocusReleasesWhatIsHeld) {
  Translate(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
  Translate(Key(SDL_KEYDOWN, SDLK_g));
  // SDL sends no button-up or key-up for what was held when the window lost focus.
  const auto released = Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  // The pointer is released first, then the key.
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].kind, Kind::PointerUp);
  EXPECT_EQ(released[1].kind, Kind::KeyUp);
  EXPECT_EQ(released[1].key, Key::G);
  // The first loss cleared what was held, so a second one has nothing left to release.
  EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)).empty());
}

TEST_F(WindowInputTest, FramesSeeSdlEventsThroughTheRuntime) {
  engine::Runtime rt;
  // The runtime is given a plain pointer; rt is a local and is gone before the fixture destroys
  // input.
  rt.SetInputSource(input.get());
  SDL_Event press = Key(SDL_KEYDOWN, SDLK_g);
  // SDL copies the event into its queue and returns 1 when it was added; 0 would mean that a
  // filter dropped it.
  ASSERT_EQ(SDL_PushEvent(&press), 1);
  SDL_Event click = Mouse(SDL_MOUSEBUTTONDOWN, 30, 40);
  ASSERT_EQ(SDL_PushEvent(&click), 1);
  rt.RunFrame();
  EXPECT_TRUE(engine::Input::GetKeyDown(Key::G));
  EXPECT_TRUE(engine::Input::GetMouseButtonDown(0));
  EXPECT_EQ(engine::Input::mousePosition(), glm::vec2(30, 40));
  EXPECT_EQ(engine::Input::screenSize(), glm::vec2(180, 320));
  rt.RunFrame();
  // Nothing was pushed for this frame: the "down" answer lasts one frame, while the held state
  // stays until a release arrives.
  EXPECT_FALSE(engine::Input::GetKeyDown(Key::G));
  EXPECT_TRUE(engine::Input::GetKey(Key::G));
  EXPECT_TRUE(engine::Input::GetMouseButton(0));

  // Another source chained behind the window (autoplay in a window) adds its events, and the
  // window still answers its own.
  engine::ScriptedInput script;
  // The script goes by frame number, and frame() + 1 is the frame that the next RunFrame runs.
  script.PressKey(rt.frame() + 1, Key::Space);
  input->Chain(&script);
  SDL_Event quit{SDL_QUIT};
  SDL_PushEvent(&quit);
  rt.RunFrame();
  EXPECT_TRUE(engine::Input::GetKeyDown(Key::Space));
  EXPECT_TRUE(rt.QuitRequested());
}

}  // namespace
