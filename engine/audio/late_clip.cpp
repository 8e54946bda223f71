/*
 * Makes a clip once and publishes it to other threads: the clip is stored first and the done flag
 * last, so a reader who sees the flag also sees the clip.
 */
#include "engine/audio/late_clip.h"

#include "engine/log/alloc_role.h"

namespace engine {

LateClip::LateClip(Make make) {
#ifdef __EMSCRIPTEN__
  Run(make);
#else
  make_ = std::move(make);
#endif
}

void LateClip::Start() const {
#ifndef __EMSCRIPTEN__
  std::call_once(started_, [this] {
    thread_ = std::thread([this, make = std::move(make_)] {
      alloc_role::MarkAheadWork();  // the game's own work, made ahead of its need
      Run(make);
    });
  });
#endif
}

LateClip::~LateClip() {
  if (thread_.joinable()) thread_.join();
}

void LateClip::Run(const Make& make) const {
  std::unique_ptr<SoundClip> made;
  try {
    made = make();
  } catch (...) {
    made.reset();  // no clip: the players go on without it
  }
  if (made && made->frames() == 0) made.reset();
  {
    // Without the lock, the flag could be set and the notice sent between a waiter's test and its
    // sleep, and Wait would never wake.
    std::lock_guard lock(mutex_);
    clip_ = std::move(made);
    ready_.store(clip_.get(), std::memory_order_release);
    done_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
}

const SoundClip* LateClip::Wait() const {
  Start();
  if (!done()) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done(); });
  }
  return TryGet();
}

}  // namespace engine
