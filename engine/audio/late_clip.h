#pragma once
// A clip made on a thread of its own: sound that takes too long to make on the game's thread at
// start-up (the synthesised music, about ten milliseconds of arithmetic) is made beside it, and
// whoever plays it either takes it once it is there (TryGet, never blocking: the audio callback)
// or waits for it (Wait: the headless writer, whose mix must not depend on how fast the other
// thread was). In the browser, which has no threads, the clip is made in the constructor.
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

  // The clip once made; null before, and for good when making it failed.
  const SoundClip* TryGet() const { return ready_.load(std::memory_order_acquire); }
  // Waits until it is made (or failed); the clip or null.
  const SoundClip* Wait() const;
  bool done() const { return done_.load(std::memory_order_acquire); }

 private:
  void Run(const Make& make);

  std::unique_ptr<SoundClip> clip_;            // written once by the maker, before done_
  std::atomic<const SoundClip*> ready_{nullptr};
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace engine
