#pragma once
// Moves and sequences of moves of a scene object's local Y, the tweening the UI's drop-in
// animation asks for:
//
//   using engine::Tween;
//   engine::TweenSequence drop;
//   drop.Append(Tween::LocalMoveY(child, 720.0f, 0.3f).SetSnapping(true).From())
//       .Append(Tween::LocalMoveY(child, 30.0f, 0.15f).SetSnapping(true))
//       .Append(Tween::LocalMoveY(child, 0.0f, 0.1f).SetSnapping(true));
//   engine::Tweens().Play(std::move(drop));
//
// A UI element's local Y can be moved like any other: its rectangle follows the move.
#include <vector>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/tween/ease.h"

namespace engine {

class Tween {
 public:
  // Moves `target`'s local Y to `endValue` over `duration` seconds of scaled time, starting from
  // wherever the target is when the move begins (in a sequence: when the moves before it ended).
  static Tween LocalMoveY(Transform& target, float endValue, float duration);

  // Every value written is rounded to a whole unit (pixel-exact UI motion).
  Tween& SetSnapping(bool snapping);
  Tween& SetEase(Ease ease);
  // Turns the move around: the target jumps to the end value now and travels back to the local Y
  // it had at this call. Set snapping first if the jump should be snapped too.
  Tween& From();

  float duration() const { return duration_; }

 private:
  friend class TweenSystem;
  float ValueAt(float elapsed) const;

  Handle<SceneObject> target_;
  float start_ = 0.0f;  // captured when the move begins, or at From()
  float end_ = 0.0f;
  float duration_ = 0.0f;  // never negative
  float elapsed_ = 0.0f;   // seconds of this move played so far
  Ease ease_ = kDefaultEase;
  bool snapping_ = false;
  bool isFrom_ = false;  // start_ was fixed by From()
  bool begun_ = false;
};

// Moves played one after another; the time left over when one ends goes to the next, so a
// sequence lasts the sum of its moves whatever the frame rate.
class TweenSequence {
 public:
  TweenSequence& Append(Tween tween);
  float Duration() const;
  bool empty() const { return tweens_.empty(); }

 private:
  friend class TweenSystem;
  std::vector<Tween> tweens_;
};

}  // namespace engine
