/*
 * Records an edge's world-space ends in a ring where head_ is the oldest sample and count_ the
 * length. Sample advances clock_, drops expired samples, then appends one. Enabling and disabling
 * both empty the ring, so a streak never bridges the time between.
 */
#include "engine/render/sweep_trail.h"

#include <algorithm>

#include "engine/render/render_scene.h"
#include "engine/scene/runtime.h"
#include "engine/scene/transform.h"
#include "engine/time/time.h"

namespace engine {

void SweepTrail::Awake() {
  Reserve();
}

void SweepTrail::Start() {
  Reserve();
}

void SweepTrail::Reserve() {
  const size_t n = size_t(std::clamp(capacity, 2, 256));
  if (samples_.size() == n) return;
  samples_.assign(n, SweepSample{});
  head_ = count_ = 0;
}

void SweepTrail::OnEnable() {
  Runtime::Current().Service<RenderScene>().sweepTrails.push_back(this);
  count_ = 0;
}

void SweepTrail::OnDisable() {
  std::erase(Runtime::Current().Service<RenderScene>().sweepTrails, this);
  count_ = 0;
}

void SweepTrail::Update() {
  Sample(Time::deltaTime());
}

void SweepTrail::Sample(float seconds) {
  if (samples_.empty()) Reserve();
  clock_ += std::max(seconds, 0.0f);
  // Times never fall from head_ on, so the first sample still young enough ends the loop.
  while (count_ > 0 && clock_ - samples_[head_].time > duration) {
    head_ = (head_ + 1) % samples_.size();
    --count_;
  }
  if (count_ == samples_.size()) {  // full: the oldest goes
    head_ = (head_ + 1) % samples_.size();
    --count_;
  }
  const glm::mat4 m = transform().localToWorldMatrix();
  // With 16 slots, head_ 14 and count_ 5, the write lands in slot 3.
  samples_[(head_ + count_) % samples_.size()] = {glm::vec3(m * glm::vec4(from, 1.0f)),
                                                   glm::vec3(m * glm::vec4(to, 1.0f)), clock_};
  ++count_;
}

}  // namespace engine
