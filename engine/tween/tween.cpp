/*
 * Builds moves of a local Y and works out their value at a given time. Setters return the same
 * object so calls can be chained, and From() writes to the target at once, using the snapping set
 * so far.
 */
#include "engine/tween/tween.h"

#include <cmath>

namespace engine {

Tween Tween::LocalMoveY(Transform& target, float endValue, float duration) {
  Tween t;
  t.target_ = Handle<SceneObject>(&target.gameObject());
  t.end_ = endValue;
  t.duration_ = duration > 0.0f ? duration : 0.0f;  // also catches NaN
  return t;
}

Tween& Tween::SetSnapping(bool snapping) {
  snapping_ = snapping;
  return *this;
}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}

Tween& Tween::From() {
  SceneObject* target = target_.Get();
  // A second call would swap the two ends back, so it does nothing.
  if (!target || isFrom_) return *this;
  isFrom_ = true;
  start_ = end_;
  end_ = target->transform().localPosition.y;
  target->transform().localPosition.y = snapping_ ? std::round(start_) : start_;
  return *this;
}

float Tween::ValueAt(float elapsed) const {
  // A zero duration counts as finished, which also avoids dividing by zero.
  const float progress = duration_ > 0.0f ? elapsed / duration_ : 1.0f;
  const float value = start_ + (end_ - start_) * Evaluate(ease_, progress);
  return snapping_ ? std::round(value) : value;
}

TweenSequence& TweenSequence::Append(Tween tween) {
  tweens_.push_back(std::move(tween));
  return *this;
}

float TweenSequence::Duration() const {
  float total = 0.0f;
  for (const Tween& t : tweens_) total += t.duration();
  return total;
}

}  // namespace engine
