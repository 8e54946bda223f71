/*
 * Simulates particles and their trails on the CPU in storage sized by Reserve. Play restarts the
 * cycle, and Simulate then ages and moves the live particles, records their trail points and emits
 * new ones. Live particles are packed at the front of the array and each holds one trail slot from
 * a stack of free ones, so live particles and free slots together equal the capacity. Without
 * storage Emit does nothing, so Awake and Play both reserve it.
 */
#include "engine/render/particle_system.h"

#include "engine/render/render_scene.h"
#include "engine/scene/runtime.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/log/log.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"

namespace engine {
namespace {
constexpr int kMaxParticles = 100000;
constexpr int kMaxTrailPoints = 256;
const glm::vec3 kGravity(0.0f, -9.81f, 0.0f);
}  // namespace

void ParticleSystem::Awake() {
  Reserve();
}

void ParticleSystem::OnEnable() {
  Runtime::Current().Service<RenderScene>().particleSystems.push_back(this);
  if (main.playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  std::erase(Runtime::Current().Service<RenderScene>().particleSystems, this);
  Stop(true);
}

void ParticleSystem::Update() {
  Simulate(Time::deltaTime());
}

void ParticleSystem::Reserve() {
  int capacity = main.maxParticles, points = trails.maxPoints;
  if (capacity < 0 || capacity > kMaxParticles || points < 2 || points > kMaxTrailPoints) {
    Log::Warning("ParticleSystem on '" + name() + "': maxParticles " + std::to_string(capacity) +
                     " or trail maxPoints " + std::to_string(points) + " out of range; clamped",
                 name());
    capacity = std::clamp(capacity, 0, kMaxParticles);
    points = std::clamp(points, 2, kMaxTrailPoints);
  }
  if (particles_.size() == size_t(capacity) && trailCapacity_ == points) return;
  particles_.assign(size_t(capacity), Particle{});
  trailPoints_.assign(size_t(capacity) * size_t(points), glm::vec3(0.0f));
  trailAges_.assign(size_t(capacity) * size_t(points), 0.0f);
  freeTrails_.resize(size_t(capacity));
  // Filled in descending order because slots are popped from the end: with capacity 3 the stack is
  // 2, 1, 0 and slot 0 is handed out first.
  for (size_t i = 0; i < freeTrails_.size(); ++i) freeTrails_[i] = uint32_t(freeTrails_.size() - 1 - i);
  freeCount_ = freeTrails_.size();
  count_ = 0;
  trailCapacity_ = points;
}

void ParticleSystem::Play() {
  // Seeded at the first Play alone, so a replay continues the random sequence. A seed of 0 becomes
  // 1 because xorshift never leaves a zero state.
  if (!seeded_) {
    random_ = main.randomSeed != 0 ? uint32_t(main.randomSeed) : 1u;
    seeded_ = true;
  }
  if (count_ == 0) Reserve();  // a capacity change takes effect once no particle lives
  time_ = 0.0f;
  rateCarry_ = 0.0f;
  burstDone_ = false;
  playing_ = true;
  emitting_ = true;
}

void ParticleSystem::Stop(bool clear) {
  emitting_ = false;
  if (clear) Clear();
  if (count_ == 0) playing_ = false;
}

void ParticleSystem::Clear() {
  while (count_ > 0) Kill(count_ - 1);
}

float ParticleSystem::Random01() {
  // xorshift32: small, fast and the same on every machine.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  // The top 24 bits fit a float exactly, so the result runs from 0 up to but not including 1.
  return float(random_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::Emit(int count) {
  if (count <= 0 || count_ >= particles_.size()) return;
  const Transform& t = transform();
  const glm::vec3 origin = t.position();
  const glm::quat rotation = t.rotation();
  const float cosMax = std::cos(glm::radians(std::clamp(shape.angle, 0.0f, 180.0f)));
  const float radius = std::max(shape.radius, 0.0f);
  for (int k = 0; k < count && count_ < particles_.size(); ++k) {
    // An evenly drawn cosine spreads directions evenly over the cone's solid angle; at 180 degrees
    // cosMax is -1, which covers the sphere.
    const float cosT = 1.0f - Random01() * (1.0f - cosMax);
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const float phi = glm::two_pi<float>() * Random01();
    const glm::vec3 direction = rotation * glm::vec3(sinT * std::cos(phi), sinT * std::sin(phi), cosT);
    // The square root spreads points evenly over the disc's area: a draw of 0.25 gives half the
    // radius, which encloses a quarter of the area.
    const float r = radius * std::sqrt(Random01());
    const float a = glm::two_pi<float>() * Random01();
    Particle& p = particles_[count_++];
    p.position = origin + rotation * glm::vec3(r * std::cos(a), r * std::sin(a), 0.0f);
    p.velocity = direction * main.startSpeed;
    p.color = main.startColor;
    p.size = main.startSize;
    p.age = 0.0f;
    // Kept above zero because TrailColor divides by it.
    p.lifetime = std::max(main.startLifetime, 1e-4f);
    p.trail = freeTrails_[--freeCount_];
    p.trailHead = 0;
    p.trailCount = 0;
    if (trails.enabled) RecordTrail(p);
  }
}

// Returns the trail slot before the last live particle overwrites this entry. The move changes the
// particles' order, so indices and references do not survive a kill.
void ParticleSystem::Kill(size_t index) {
  freeTrails_[freeCount_++] = particles_[index].trail;
  particles_[index] = particles_[count_ - 1];
  --count_;
}

void ParticleSystem::RecordTrail(Particle& p) {
  const size_t cap = size_t(trailCapacity_);
  const size_t base = size_t(p.trail) * cap;
  const float keep = trails.lifetime * p.lifetime;
  // Expired points leave before the distance test, so a resting particle's trail shrinks too. With
  // trails.lifetime 0.5, a 2 s particle drops points older than 1 s.
  while (p.trailCount > 0 && p.age - trailAges_[base + p.trailHead] > keep) {
    p.trailHead = uint16_t((p.trailHead + 1) % cap);
    --p.trailCount;
  }
  if (p.trailCount > 0) {
    const size_t newest = (p.trailHead + p.trailCount - 1) % cap;
    if (glm::distance(trailPoints_[base + newest], p.position) < trails.minVertexDistance) return;
  }
  if (p.trailCount == cap) {
    p.trailHead = uint16_t((p.trailHead + 1) % cap);
    --p.trailCount;
  }
  const size_t at = (p.trailHead + p.trailCount) % cap;
  trailPoints_[base + at] = p.position;
  trailAges_[base + at] = p.age;
  ++p.trailCount;
}

void ParticleSystem::Simulate(float seconds) {
  if (!playing_ || seconds <= 0.0f) return;
  const glm::vec3 gravity = kGravity * main.gravityModifier;
  // Kill moves the last particle into this index, so i stays put to process that one next.
  for (size_t i = 0; i < count_;) {
    Particle& p = particles_[i];
    p.age += seconds;
    if (p.age >= p.lifetime) {
      Kill(i);
      continue;
    }
    p.velocity += gravity * seconds;
    p.position += p.velocity * seconds;
    if (trails.enabled) RecordTrail(p);
    ++i;
  }
  // Emission follows movement, so new particles stay at their start position until the next step.
  if (emitting_) {
    time_ += seconds;
    if (emission.enabled) {
      if (!burstDone_ && time_ >= emission.burstTime) {
        burstDone_ = true;
        Emit(emission.burstCount);
      }
      if (emission.rateOverTime > 0.0f) {
        rateCarry_ += emission.rateOverTime * seconds;
        // The whole part is emitted and the fraction carried: 30 per second over 0.05 s gives 1.5,
        // so one particle now and 0.5 kept.
        const int n = int(rateCarry_);
        rateCarry_ -= float(n);
        Emit(n);
      }
    }
    if (time_ >= main.duration) {
      if (main.loop && main.duration > 0.0f) {
        // Keeps the overshoot so cycles do not drift: with a duration of 1, time 1.05 becomes
        // 0.05.
        time_ = std::fmod(time_, main.duration);
        burstDone_ = false;
      } else {
        emitting_ = false;
      }
    }
  }
  if (!emitting_ && count_ == 0) playing_ = false;
}

glm::vec3 ParticleSystem::TrailPoint(const Particle& p, int k) const {
  const size_t cap = size_t(trailCapacity_);
  return trailPoints_[size_t(p.trail) * cap + (p.trailHead + size_t(k)) % cap];
}

int ParticleSystem::CopyTrail(const Particle& p, glm::vec3* out) const {
  // The ring in at most two runs: from the oldest point to the slot's end, then from its start.
  const size_t cap = size_t(trailCapacity_);
  if (cap == 0 || p.trailCount == 0) return 0;
  const glm::vec3* slot = trailPoints_.data() + size_t(p.trail) * cap;
  const size_t count = p.trailCount, head = p.trailHead % cap;
  // With 8 points, head 6 and count 4, the first run copies positions 6 and 7, the second
  // positions 0 and 1.
  const size_t first = std::min(count, cap - head);
  std::copy_n(slot + head, first, out);
  std::copy_n(slot, count - first, out + first);
  return static_cast<int>(count);
}

glm::vec4 ParticleSystem::TrailColor(const Particle& p) const {
  const glm::vec4 c = trails.colorOverLifetime.Evaluate(p.age / p.lifetime);
  return trails.inheritParticleColor ? c * p.color : c;
}

}  // namespace engine
