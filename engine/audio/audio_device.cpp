#include "engine/audio/audio_device.h"

#include <SDL2/SDL.h>

#include "engine/audio/mixer.h"
#include "engine/log/alloc_role.h"

namespace engine {

std::unique_ptr<AudioDevice> AudioDevice::Open(Mixer& mixer, std::string* error) {
  auto fail = [error](const std::string& what) -> std::unique_ptr<AudioDevice> {
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("cannot start SDL's audio");
  std::unique_ptr<AudioDevice> d(new AudioDevice(mixer));
  SDL_AudioSpec want{};
  want.freq = Mixer::kSampleRate;
  want.channels = Mixer::kChannels;
  want.samples = Mixer::kDeviceFrames;
  want.userdata = &d->mixer_;
#ifdef __EMSCRIPTEN__
  // Web Audio plays floats: mixed straight into them, SDL runs no conversion stream (a copy, a
  // queue and a format change of every buffer, on the page's one thread) between the mix and the page.
  want.format = AUDIO_F32SYS;
  want.callback = [](void* user, Uint8* stream, int len) {
    engine::alloc_role::MarkGameThread();
    static_cast<Mixer*>(user)->Mix(reinterpret_cast<float*>(stream),
                                   static_cast<uint32_t>(len) / (Mixer::kChannels * sizeof(float)));
  };
#else
  want.format = AUDIO_S16SYS;
  want.callback = [](void* user, Uint8* stream, int len) {
    engine::alloc_role::MarkGameThread();  // SDL's thread, mixing the game's sound
    static_cast<Mixer*>(user)->Mix(reinterpret_cast<int16_t*>(stream),
                                   static_cast<uint32_t>(len) / (Mixer::kChannels * sizeof(int16_t)));
  };
#endif
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts whatever the hardware wants, and Mix always makes this format.
  d->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (d->id_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail("cannot open an audio device");
  }
  // A callback comes every 21 ms; a sound still waiting after a quarter of a second missed its moment.
  mixer.SetCommandLifetime(0.25);
  SDL_AddEventWatch(&AudioDevice::OnEvent, d.get());
  SDL_PauseAudioDevice(d->id_, 0);
  return d;
}

AudioDevice::~AudioDevice() {
  // SDL finds a watch by function and pointer together, so both must match those given in Open.
  // Removed first, so no event reaches a device being torn down.
  SDL_DelEventWatch(&AudioDevice::OnEvent, this);
  if (id_) SDL_CloseAudioDevice(id_);  // waits for a callback under way
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::SetPaused(bool paused) {
  paused_ = paused;
  mixer_.SetPaused(paused);  // nothing queues for a device that does not play
  if (id_) SDL_PauseAudioDevice(id_, paused ? 1 : 0);
}

// Runs where events are pumped (the main thread), so pausing here needs no lock of ours. The
// sound pauses when the game does: in the background, where its frames stop. A window that lost
// the focus (or is minimised) goes on running the game, so its sound goes on too; pausing only
// the sound there left the game queueing sounds for a device that was not playing them.
int AudioDevice::OnEvent(void* self, SDL_Event* event) {
  auto* d = static_cast<AudioDevice*>(self);
  switch (event->type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      d->SetPaused(true);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      d->SetPaused(false);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace engine
