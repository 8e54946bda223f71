#pragma once
// Marks left on a surface (juice on the belt): flat soft discs lying in the world's xz plane
// that drift with the surface they lie on (`velocity`), hold their colour for a while and fade
// out over the rest of their `lifetime`. The renderer draws them with the particles, under the
// flying ones, so they cost no draw call of their own.
//
// A fixed pool of `capacity` stains, made when the field is created and again when it starts
// if the capacity changed in between: adding reuses a faded one,
// or the oldest when none is free, so a playing field allocates nothing.
//
//   field->velocity = {0, 0, -trackSpeed};
//   field->Add(where, juiceColour, 0.4f);
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

struct Stain {
  glm::vec3 position{0.0f};  // world space, the disc's centre
  glm::vec4 color{1.0f};
  float radius = 0.0f;
  float rotation = 0.0f;  // radians about the vertical
  float age = 0.0f;       // seconds since added
  bool live = false;
};

class StainField final : public Component {
 public:
  int capacity = 64;
  float lifetime = 4.0f;     // seconds from added to gone
  float fadeSeconds = 2.5f;  // the last part of the lifetime, over which it fades out
  float spreadSeconds = 0.15f;  // a fresh stain grows to its size over this time
  glm::vec3 velocity{0.0f};  // world units per second; set by whoever moves the surface

  static void Describe(TypeBuilder<StainField>& t) {
    t.Field("capacity", &StainField::capacity)
        .Field("lifetime", &StainField::lifetime)
        .Field("fadeSeconds", &StainField::fadeSeconds)
        .Field("spreadSeconds", &StainField::spreadSeconds)
        .Field("velocity", &StainField::velocity);
  }

  void Add(glm::vec3 position, glm::vec4 color, float radius, float rotation = 0.0f);
  void Clear();
  void Simulate(float seconds);  // ages and moves them (called every frame with the frame time)

  // Every slot of the pool, live or not (check Stain::live).
  std::span<const Stain> stains() const { return stains_; }
  size_t liveCount() const { return live_; }
  // The stain's colour now: its alpha fades to 0 over the last fadeSeconds of its life.
  glm::vec4 ColorOf(const Stain& s) const;
  // Its radius now: it spreads from 40% to full over spreadSeconds.
  float RadiusOf(const Stain& s) const;

 protected:
  void Awake() override;
  void Start() override;  // a capacity set after it was added takes effect here
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Reserve();
  std::vector<Stain> stains_;
  size_t live_ = 0;
};

}  // namespace engine
