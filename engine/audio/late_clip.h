#pragma once
// A clip made on a thread of its own: sound that takes too long to make on the game's thread at
// start-up (the synthesised music, about ten milliseconds of arithmetic) is made beside it, and
// whoever plays it either takes it once it is there (TryGet, never blocking: the audio callback)
// or waits for it (Wait: the headless writer, whose mix must not depend on how fast the other
// thread was). The thread starts at the first of the two: a run that never mixes (headless
// without --audio-out) never makes it, and leaves start-up's cores to start-up. In the browser,
// which has no threads, the clip is made in the constructor.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/audio/wav.h"

namespace engine {

class LateClip {
 public:
  // `make` runs once, on the clip's own thread; null (or an exception) leaves no clip. It must
  // not log: a sink is the game thread's.
  using Make = std::function<std::unique_ptr<SoundClip>()>;
  explicit LateClip(Make make);
  ~LateClip();  // waits for the thread
  LateClip(const LateClip&) = delete;
  LateClip& operator=(const LateClip&) = delete;

  // The clip once made; null before, and for good when making it failed. Starts the making.
  const SoundClip* TryGet() const {
    Start();
    return ready_.load(std::memory_order_acquire);
  }
  // Waits until it is made (or failed); the clip or null.
  const SoundClip* Wait() const;
  bool done() const { return done_.load(std::memory_order_acquire); }

 private:
  void Start() const;
  void Run(const Make& make) const;

  mutable Make make_;                        // until the thread takes it
  mutable std::once_flag started_;

  mutable std::unique_ptr<SoundClip> clip_;    // written once by the maker, before done_
  mutable std::atomic<const SoundClip*> ready_{nullptr};
  mutable std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable std::thread thread_;  // last: started once everything above exists
};

}  // namespace engine
