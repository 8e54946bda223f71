#pragma once
// SDL's audio device playing a mixer: 48 kHz, stereo, signed 16-bit (32-bit float in the browser,
// whose audio is float), 1,024-frame buffers. The callback only calls Mixer::Mix. The device (and
// the mixer's queue) pauses while the app is in the background, where the game's frames stop, and
// plays again when it comes back; sounds played for a moment that has passed are dropped rather
// than started late.
#include <cstdint>
#include <memory>
#include <string>

union SDL_Event;

namespace engine {

class Mixer;

class AudioDevice {
 public:
  // Null with `error` set when SDL has no audio or the device will not open.
  static std::unique_ptr<AudioDevice> Open(Mixer& mixer, std::string* error);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  void SetPaused(bool paused);
  bool paused() const { return paused_; }

 private:
  explicit AudioDevice(Mixer& mixer) : mixer_(mixer) {}
  static int OnEvent(void* self, SDL_Event* event);

  Mixer& mixer_;
  uint32_t id_ = 0;  // SDL_AudioDeviceID; 0 when not open
  bool paused_ = false;
};

}  // namespace engine
