// The platform's vibration. Desktop and phones go through SDL: a game controller's rumble where one
// is plugged in, else the first haptic device (a phone's vibrator). The browser build asks
// navigator.vibrate, which phones' browsers honour and desktop browsers ignore.
#include "engine/haptics/haptics.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <SDL2/SDL.h>
#endif

#include "engine/log/log.h"

namespace engine {
namespace {

#ifdef __EMSCRIPTEN__

class BrowserHaptics final : public HapticsBackend {
 public:
  void Vibrate(int ms) override {
    EM_ASM({ if (navigator.vibrate) navigator.vibrate($0); }, ms);
  }
};

#else

class SdlHaptics final : public HapticsBackend {
 public:
  // Made with the window: starting SDL's controller subsystems scans the devices, which has no
  // place in the middle of a frame (the first buzz used to start them, mid-level).
  SdlHaptics() { Start(); }
  ~SdlHaptics() override {
    if (controller_) SDL_GameControllerClose(controller_);
    if (haptic_) SDL_HapticClose(haptic_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
  }

  void Vibrate(int ms) override {
    const Uint32 length = static_cast<Uint32>(ms);
    if (controller_ && SDL_GameControllerRumble(controller_, 0xC000, 0xFFFF, length) == 0) return;
    if (haptic_) SDL_HapticRumblePlay(haptic_, 0.8f, length);
  }

 private:
  void Start() {
    started_ = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) != 0) {
      Log::Info(std::string("no vibration: ") + SDL_GetError());
      started_ = false;
      return;
    }
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i)
      if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
    if (!controller_ && SDL_NumHaptics() > 0) {
      haptic_ = SDL_HapticOpen(0);
      if (haptic_ && SDL_HapticRumbleInit(haptic_) != 0) {
        SDL_HapticClose(haptic_);
        haptic_ = nullptr;
      }
    }
  }

  bool started_ = false;
  SDL_GameController* controller_ = nullptr;
  SDL_Haptic* haptic_ = nullptr;
};

#endif

}  // namespace

std::unique_ptr<HapticsBackend> MakePlatformHaptics() {
#ifdef __EMSCRIPTEN__
  return std::make_unique<BrowserHaptics>();
#else
  return std::make_unique<SdlHaptics>();
#endif
}

}  // namespace engine
