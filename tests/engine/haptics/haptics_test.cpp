// The platform's vibration starts with the window that makes it, not at the first buzz in the
// middle of a frame.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/haptics/haptics.h"

namespace {

TEST(PlatformHaptics, StartSdlsControllerSubsystemsWhenMade) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC), 0u);
  {
    auto haptics = engine::MakePlatformHaptics();
    ASSERT_TRUE(haptics);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), Uint32(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_HAPTIC), Uint32(SDL_INIT_HAPTIC)) << SDL_GetError();
    haptics->Vibrate(40);  // nothing to rumble here: nothing happens, and nothing fails
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC), 0u) << "given back with the backend";
}

}  // namespace
