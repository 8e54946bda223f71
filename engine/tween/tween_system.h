#pragma once
// The tween player: a runtime service that advances every playing sequence once per frame, after
// routines and timers. A sequence is first advanced in the frame after the one it was played in,
// with that frame's scaled time; it ends when its last move has arrived, or when its target is
// destroyed (a deactivated target keeps moving, hidden).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/runtime.h"
#include "engine/tween/tween.h"

namespace engine {

// Names one played sequence; stale once the sequence has ended or was killed.
struct TweenHandle {
  uint32_t slot = 0;  // 0: none
  uint32_t generation = 0;
  explicit operator bool() const { return slot != 0; }
  bool operator==(const TweenHandle&) const = default;
};

class TweenSystem final : public RuntimeSystem {
 public:
  explicit TweenSystem(Runtime& rt);
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  TweenHandle Play(TweenSequence sequence);
  TweenHandle Play(Tween tween);
  // Stops a sequence where it is; with `complete`, its remaining moves jump to their ends first.
  void Kill(TweenHandle handle, bool complete = false);
  bool IsPlaying(TweenHandle handle) const;
  size_t PlayingCount() const;

  int Order() const override { return 30; }  // after routines (10) and timers (20)
  void AfterUpdate() override;

 private:
  struct Playing {
    uint32_t generation = 1;
    bool live = false;
    uint64_t playedFrame = 0;
    TweenSequence sequence;
    size_t current = 0;  // index of the move now playing
  };
  Playing* Find(TweenHandle handle) const;
  // Plays `seconds` of the sequence; false once it has ended.
  static bool Advance(Playing& p, float seconds);
  void End(uint32_t slot);

  Runtime& rt_;
  std::vector<std::unique_ptr<Playing>> slots_;  // index 0 unused
  std::vector<uint32_t> free_;
  std::vector<uint32_t> order_;  // live slots in the order they were played
};

// The current runtime's tween player.
inline TweenSystem& Tweens() {
  return Runtime::Current().Service<TweenSystem>();
}

}  // namespace engine
