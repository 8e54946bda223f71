/*
 * Finds sounds by name, decodes each WAV file once and hands the clips to a mixer for playback.
 * Play asks Clip, which answers from its cache, from what a worker thread decoded ahead, or by
 * reading the package itself. The worker and the game's thread share only the slots in ahead_,
 * guarded by aheadMutex_; the clip cache has no lock and is left to the game's side. DecodeAhead
 * helps only sounds not yet asked for, so it belongs before Preload and the first Play.
 */
#include "engine/audio/audio.h"

#include <nlohmann/json.hpp>

#include "engine/assets/resources.h"
#include "engine/audio/audio_device.h"
#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/scene/runtime.h"

namespace engine {
namespace {

// Sound names are plain words: they become a path inside the package.
bool IsSoundName(std::string_view name) {
  // Refusing '/' and '.' keeps a name such as "../x" from leaving the sounds folder.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

std::unique_ptr<SoundClip> DecodeSound(std::string_view file, std::span<const uint8_t> bytes) {
  std::string error;
  auto clip = ReadWav(bytes, &error);
  if (!clip) {
    Log::Warning("sound file '" + std::string(file) + "' is refused: " + error + "; that sound stays silent");
    return nullptr;
  }
  return std::make_unique<SoundClip>(std::move(*clip));
}

Audio::Audio(Runtime& rt) : package_(rt.Service<Resources>().package()), mixer_(std::make_unique<Mixer>()) {}

Audio::~Audio() {
  {
    // The worker looks at this flag between files, so the join waits for at most the one being
    // decoded.
    std::lock_guard lock(aheadMutex_);
    aheadStopping_ = true;
  }
  if (aheadWorker_.joinable()) aheadWorker_.join();
  // The device was opened on the mixer, so it goes before the mixer does.
  CloseDevice();
}

bool Audio::DecodeAhead() {
#ifndef __EMSCRIPTEN__
  // A finished worker stays joinable until the destructor, so a second hint always answers false.
  if (!package_ || package_->path().empty() || aheadWorker_.joinable()) return false;
  // An unknown core count is reported as 0 and also means no decoding ahead.
  if (std::thread::hardware_concurrency() < 2) return false;
  std::vector<std::string> files;
  constexpr std::string_view folder = "resources/sounds/", suffix = ".wav";
  for (std::string& e : package_->List(folder)) {
    // The length test comes first so that the subtractions below cannot wrap: the folder and
    // suffix take 17 + 4 characters, so a one-letter name gives 22 and passes.
    if (e.size() <= folder.size() + suffix.size() || e.compare(e.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    if (!IsSoundName(std::string_view(e).substr(folder.size(), e.size() - folder.size() - suffix.size()))) continue;
    files.push_back(std::move(e));
  }
  if (files.empty()) return false;
  std::lock_guard lock(aheadMutex_);
  // Every slot exists before the worker starts, so later lookups by either thread add none and
  // TakeAhead's iterator stays valid while it waits.
  for (const std::string& f : files) ahead_[f];
  aheadWorker_ = std::thread([this, files = std::move(files)]() mutable { DecodeAheadWork(std::move(files)); });
  return true;
#else
  return false;
#endif
}

// The decoder reads through a package of its own: the game's is not shared between threads.
void Audio::DecodeAheadWork(std::vector<std::string> files) {
  std::unique_ptr<Package> own = Package::Open(package_->path(), nullptr);
  // The slots then stay Queued, and TakeAhead gives each back to the game without waiting.
  if (!own) return;
  for (const std::string& file : files) {
    {
      std::lock_guard lock(aheadMutex_);
      if (aheadStopping_) return;
      Ahead& slot = ahead_[file];
      if (slot.state != Ahead::State::Queued) continue;  // the game decodes it itself
      slot.state = Ahead::State::Decoding;
    }
    Ahead made;
    {
      LogHold hold;
      if (auto bytes = own->Read(file)) {
        made.read = true;
        made.clip = DecodeSound(file, *bytes);
      }
      made.lines = hold.Take();
    }
    std::lock_guard lock(aheadMutex_);
    Ahead& slot = ahead_[file];
    if (slot.state == Ahead::State::Taken) continue;  // the game did not wait for it
    made.state = Ahead::State::Done;
    slot = std::move(made);
    aheadDone_.notify_all();
  }
}

// Marks the slot Taken whatever the outcome, so a worker still busy with it drops its result. A
// file that was read but refused still answers true with a null clip, which spares a second decode
// and warning; a failed read answers false, so Clip reads again and reports the error.
bool Audio::TakeAhead(const std::string& file, Ahead& out) {
  std::unique_lock lock(aheadMutex_);
  const auto it = ahead_.find(file);
  if (it == ahead_.end()) return false;
  // One under way is likely nearly done; a decoder the system has put aside must not hold the
  // game up longer than decoding the sound itself.
  aheadDone_.wait_for(lock, kAheadPatience, [&] { return it->second.state != Ahead::State::Decoding; });
  const bool done = it->second.state == Ahead::State::Done && it->second.read;
  if (done) out = std::move(it->second);
  it->second = Ahead{};
  it->second.state = Ahead::State::Taken;
  return done;
}

const SoundClip* Audio::Clip(std::string_view name) {
  if (auto it = clips_.find(name); it != clips_.end()) return it->second.get();
  std::unique_ptr<SoundClip> clip;
  const std::string file = "resources/sounds/" + std::string(name) + ".wav";
  if (!IsSoundName(name)) {
    Log::Warning("sound name '" + std::string(name) + "' is not a plain lower-case word; it stays silent");
  } else if (!package_) {
    Log::Warning("no package to load the sound file '" + file + "' from; that sound stays silent");
  } else if (Ahead ahead; TakeAhead(file, ahead)) {
    LogHold::Write(ahead.lines);
    clip = std::move(ahead.clip);
  } else {
    std::string error;
    if (auto bytes = package_->Read(file, &error))
      clip = DecodeSound(file, *bytes);
    else
      Log::Warning("sound file '" + file + "' is missing" + (error.empty() ? "" : " (" + error + ")") +
                   "; that sound stays silent");
  }
  // Failures are cached as null too, so each bad name warns once.
  return clips_.emplace(std::string(name), std::move(clip)).first->second.get();
}

void Audio::Preload(std::span<const std::string_view> names) {
  for (std::string_view name : names) Clip(name);
}

void Audio::Play(std::string_view name, float volume, float pitch, float pan) {
  // Counted and traced even when sound is off or no device is open.
  ++played_;
  if (Trace::Wanted("sound")) Trace::Emit("sound", {{"name", name}});
  if (!enabled_ || (!device_ && !recording_)) return;
  mixer_->Play(Clip(name), volume, pitch, pan);
}

void Audio::SetEnabled(bool on) {
  enabled_ = on;
  // What already sounds goes quiet at once too.
  mixer_->SetMasterGain(on ? 1.0f : 0.0f);
  if (!on) mixer_->StopAll();
}

// After a failure device_ stays null: Play then skips the mixer unless recording, and another call
// tries again.
bool Audio::OpenDevice() {
  if (device_) return true;
  std::string error;
  device_ = AudioDevice::Open(*mixer_, &error);
  if (!device_) Log::Warning(error + "; the game plays on without sound");
  return device_ != nullptr;
}

void Audio::CloseDevice() {
  device_.reset();
}

}  // namespace engine
