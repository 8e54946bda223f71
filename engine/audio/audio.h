#pragma once
// The game's sound: a service of the runtime that names sounds, counts and traces every one the
// game plays, and feeds the mixer when there is something to hear it (an audio device, or the
// headless writer). Sounds are the package's "resources/sounds/NAME.wav", decoded once, kept for
// the life of the service. A missing or broken file is a warning naming it, once, and silence for
// that sound.
//
// "Sound" off (SetEnabled(false)) silences the mix but not the bookkeeping: sounds_played and the
// "sound" trace events still say what would have played, so a muted run traces like any other.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/log/log.h"

#include "engine/audio/mixer.h"
#include "engine/audio/wav.h"

namespace engine {

class Runtime;
class Package;
class AudioDevice;

class Audio {
 public:
  explicit Audio(Runtime& rt);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // volume >= 0, pitch > 0 (1: as recorded), pan -1 (left) .. 1 (right).
  void Play(std::string_view name, float volume = 1.0f, float pitch = 1.0f, float pan = 0.0f);
  // Loads the named sounds now (warnings at start-up rather than at the first play).
  void Preload(std::span<const std::string_view> names);
  // Decodes the package's sounds beside the game's thread (inline builds: nothing), for Clip to
  // take as they are asked for; what a decode logs is logged then, as if decoded there. False
  // when no decoder was started.
  bool DecodeAhead();

  void SetEnabled(bool on);
  bool enabled() const { return enabled_; }
  uint64_t soundsPlayed() const { return played_; }
  Mixer& mixer() { return *mixer_; }

  // Where the mix goes. Without an output nothing is mixed (headless runs without --audio-out).
  // OpenDevice: SDL's default device; false with a warning logged when there is none or it fails,
  // and the game plays on in silence.
  bool OpenDevice();
  void CloseDevice();
  bool HasDevice() const { return device_ != nullptr; }
  void SetRecording(bool on) { recording_ = on; }

  // The clip behind a name (loading it on first use); null when missing or broken.
  const SoundClip* Clip(std::string_view name);

 private:
  Package* package_;  // may be null: a runtime without a package plays nothing
  std::unique_ptr<Mixer> mixer_;  // on the heap: the audio thread holds its address
  std::map<std::string, std::unique_ptr<SoundClip>, std::less<>> clips_;  // null value: refused
  std::unique_ptr<AudioDevice> device_;  // declared after the clips: closed before they go
  bool enabled_ = true;
  bool recording_ = false;
  uint64_t played_ = 0;

  // A sound decoded ahead, by its file.
  struct Ahead {
    enum class State { Queued, Decoding, Done, Taken } state = State::Queued;
    bool read = false;  // false: the file could not be read there (Clip reads it for its warning)
    std::unique_ptr<SoundClip> clip;
    std::vector<LogCapture::Line> lines;
  };
  void DecodeAheadWork(std::vector<std::string> files);
  // The file's decode made ahead, or false (not hinted, not started: the caller decodes it).
  bool TakeAhead(const std::string& file, Ahead& out);
  static constexpr std::chrono::milliseconds kAheadPatience{2};
  std::mutex aheadMutex_;
  std::condition_variable aheadDone_;
  std::map<std::string, Ahead, std::less<>> ahead_;
  bool aheadStopping_ = false;
  std::thread aheadWorker_;  // last: joined before the rest goes
};

// The sound's bytes to a clip, or null with a warning naming `file` and the fault.
std::unique_ptr<SoundClip> DecodeSound(std::string_view file, std::span<const uint8_t> bytes);

}  // namespace engine
