#pragma once
// The streak a fast blade leaves: the surface its edge (the segment from `from` to `to`, in the
// object's own space) swept over the last `duration` seconds, drawn with the particles in
// `color`, fading with age. A still edge sweeps nothing and draws nothing, so it only shows while
// the blade moves. The samples live in a fixed ring of `capacity`, so it allocates nothing once
// it runs.
#include <span>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

struct SweepSample {
  glm::vec3 from{0.0f}, to{0.0f};  // world space
  float time = 0.0f;               // the trail's clock when taken
};

class SweepTrail final : public Component {
 public:
  glm::vec3 from{0.0f};
  glm::vec3 to{1.0f, 0.0f, 0.0f};
  float duration = 0.1f;
  glm::vec4 color{1.0f, 1.0f, 1.0f, 0.5f};
  int capacity = 16;

  static void Describe(TypeBuilder<SweepTrail>& t) {
    t.Field("from", &SweepTrail::from)
        .Field("to", &SweepTrail::to)
        .Field("duration", &SweepTrail::duration)
        .Field("color", &SweepTrail::color)
        .Field("capacity", &SweepTrail::capacity);
  }

  // Takes a sample of where the edge is now and forgets those older than `duration`.
  void Sample(float seconds);
  void Clear() { count_ = 0; }

  // Samples oldest first: k < sampleCount().
  size_t sampleCount() const { return count_; }
  const SweepSample& SampleAt(size_t k) const { return samples_[(head_ + k) % samples_.size()]; }
  // How far the sample is into its fade (0 new, 1 gone).
  float AgeOf(const SweepSample& s) const { return duration > 0.0f ? (clock_ - s.time) / duration : 1.0f; }

 protected:
  void Awake() override;
  void Start() override;  // a capacity set after it was added takes effect here
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Reserve();
  std::vector<SweepSample> samples_;
  size_t head_ = 0, count_ = 0;
  float clock_ = 0.0f;
};

}  // namespace engine
