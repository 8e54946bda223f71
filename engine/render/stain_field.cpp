/*
 * Keeps a fixed pool of stains that age, drift and expire. Awake and Start size the pool, Add
 * fills a slot, and Update passes the frame time to Simulate, which frees expired slots. While
 * enabled, the field is listed in RenderScene by raw pointer, so OnDisable must take it out.
 */
#include "engine/render/stain_field.h"

#include <algorithm>
#include <string>

#include "engine/log/log.h"
#include "engine/render/render_scene.h"
#include "engine/scene/runtime.h"
#include "engine/time/time.h"

namespace engine {
namespace {
constexpr int kMaxStains = 4096;
}

void StainField::Awake() {
  Reserve();
}

void StainField::Start() {
  Reserve();
}

void StainField::OnEnable() {
  Runtime::Current().Service<RenderScene>().stainFields.push_back(this);
}

void StainField::OnDisable() {
  std::erase(Runtime::Current().Service<RenderScene>().stainFields, this);
}

void StainField::Update() {
  Simulate(Time::deltaTime());
}

void StainField::Reserve() {
  int n = capacity;
  if (n < 0 || n > kMaxStains) {
    Log::Warning("StainField on '" + name() + "': capacity " + std::to_string(n) + " out of range; clamped", name());
    n = std::clamp(n, 0, kMaxStains);
  }
  // An unchanged size keeps the stains, so Start does not wipe those added since Awake; a new size
  // drops them all.
  if (stains_.size() == size_t(n)) return;
  stains_.assign(size_t(n), Stain{});
  live_ = 0;
}

void StainField::Add(glm::vec3 position, glm::vec4 color, float radius, float rotation) {
  if (stains_.empty()) Reserve();
  if (stains_.empty()) return;
  // A free slot, else the oldest stain gives its place up.
  Stain* slot = nullptr;
  for (Stain& s : stains_) {
    if (!s.live) {
      slot = &s;
      break;
    }
    if (!slot || s.age > slot->age) slot = &s;
  }
  // A recycled stain is already counted in live_.
  if (!slot->live) ++live_;
  *slot = {position, color, radius, rotation, 0.0f, true};
}

void StainField::Clear() {
  for (Stain& s : stains_) s.live = false;
  live_ = 0;
}

void StainField::Simulate(float seconds) {
  // The negated test also turns away NaN.
  if (live_ == 0 || !(seconds > 0.0f)) return;
  const glm::vec3 move = velocity * seconds;
  for (Stain& s : stains_) {
    if (!s.live) continue;
    s.age += seconds;
    s.position += move;
    if (s.age >= lifetime) {
      s.live = false;
      --live_;
    }
  }
}

glm::vec4 StainField::ColorOf(const Stain& s) const {
  const float left = lifetime - s.age;
  // With the default times, age 3 leaves 1 second, so alpha is scaled by 1 / 2.5 = 0.4.
  const float fade = fadeSeconds > 0.0f ? std::clamp(left / fadeSeconds, 0.0f, 1.0f) : (left > 0.0f ? 1.0f : 0.0f);
  return {glm::vec3(s.color), s.color.a * fade};
}

float StainField::RadiusOf(const Stain& s) const {
  // Half-way through the spread, t = 0.5 gives 0.7 of the radius.
  const float t = spreadSeconds > 0.0f ? std::clamp(s.age / spreadSeconds, 0.0f, 1.0f) : 1.0f;
  return s.radius * (0.4f + 0.6f * t);
}

}  // namespace engine
