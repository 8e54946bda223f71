#pragma once
// A particle system simulated on the CPU every frame, in world space. It plays whenever its
// object becomes active (playOnAwake), emits its burst on the first frame it simulates (so a
// colour set right after activation is the one the particles take), moves particles under
// gravity, and ages them out. The trail module keeps a short line of past positions per particle,
// coloured by `trails.colorOverLifetime` at the particle's age.
//
// Capacity is `main.maxParticles`, fixed when the system starts playing: all storage is made
// then, so a playing system allocates nothing. Particles beyond the capacity are not emitted.
//
//   ps->main.startColor = colour;
//   ps->trails.colorOverLifetime = gradient;
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/gradient.h"
#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

struct ParticleMainModule {
  float duration = 1.0f;  // seconds of one cycle; a looping system bursts again every cycle
  bool loop = false;
  bool playOnAwake = true;     // play whenever the object becomes active
  float startLifetime = 1.0f;  // seconds
  float startSpeed = 5.0f;     // units per second
  float startSize = 0.1f;
  glm::vec4 startColor{1.0f};
  float gravityModifier = 0.0f;  // times (0, -9.81, 0)
  int maxParticles = 64;         // capacity
  int randomSeed = 1;            // same seed, same particles: headless runs repeat exactly

  static void Describe(TypeBuilder<ParticleMainModule>& t) {
    t.Field("duration", &ParticleMainModule::duration)
        .Field("loop", &ParticleMainModule::loop)
        .Field("playOnAwake", &ParticleMainModule::playOnAwake)
        .Field("startLifetime", &ParticleMainModule::startLifetime)
        .Field("startSpeed", &ParticleMainModule::startSpeed)
        .Field("startSize", &ParticleMainModule::startSize)
        .Field("startColor", &ParticleMainModule::startColor)
        .Field("gravityModifier", &ParticleMainModule::gravityModifier)
        .Field("maxParticles", &ParticleMainModule::maxParticles)
        .Field("randomSeed", &ParticleMainModule::randomSeed);
  }
};

struct ParticleEmissionModule {
  bool enabled = true;
  int burstCount = 10;  // particles emitted at once at `burstTime` of each cycle
  float burstTime = 0.0f;
  float rateOverTime = 0.0f;  // further particles per second while the cycle runs

  static void Describe(TypeBuilder<ParticleEmissionModule>& t) {
    t.Field("enabled", &ParticleEmissionModule::enabled)
        .Field("burstCount", &ParticleEmissionModule::burstCount)
        .Field("burstTime", &ParticleEmissionModule::burstTime)
        .Field("rateOverTime", &ParticleEmissionModule::rateOverTime);
  }
};

// Particles start on a disc of `radius` around the object and fly into a cone around the
// object's forward axis (local +z) whose half-angle is `angle` degrees (180: every direction).
struct ParticleShapeModule {
  float angle = 25.0f;
  float radius = 0.0f;

  static void Describe(TypeBuilder<ParticleShapeModule>& t) {
    t.Field("angle", &ParticleShapeModule::angle).Field("radius", &ParticleShapeModule::radius);
  }
};

struct ParticleTrailModule {
  bool enabled = false;
  float lifetime = 0.5f;            // how long a trail point lasts, as a fraction of the particle's lifetime
  float minVertexDistance = 0.05f;  // a new point once the particle has moved this far
  float widthMultiplier = 1.0f;     // trail width = particle size times this
  bool inheritParticleColor = false;  // multiply the gradient by the particle's colour
  int maxPoints = 8;                  // points per trail (capacity, fixed while playing)
  Gradient colorOverLifetime;         // trail colour over the particle's lifetime

  static void Describe(TypeBuilder<ParticleTrailModule>& t) {
    t.Field("enabled", &ParticleTrailModule::enabled)
        .Field("lifetime", &ParticleTrailModule::lifetime)
        .Field("minVertexDistance", &ParticleTrailModule::minVertexDistance)
        .Field("widthMultiplier", &ParticleTrailModule::widthMultiplier)
        .Field("inheritParticleColor", &ParticleTrailModule::inheritParticleColor)
        .Field("maxPoints", &ParticleTrailModule::maxPoints)
        .Field("colorOverLifetime", &ParticleTrailModule::colorOverLifetime);
  }
};

struct Particle {
  glm::vec3 position{0.0f};  // world space
  glm::vec3 velocity{0.0f};
  glm::vec4 color{1.0f};
  float size = 0.0f;
  float age = 0.0f;        // seconds since emission
  float lifetime = 1.0f;   // seconds it lives
  uint32_t trail = 0;      // its slot in the trail storage
  uint16_t trailHead = 0;  // ring position of the oldest trail point
  uint16_t trailCount = 0;
};

class ParticleSystem final : public Component {
 public:
  ParticleMainModule main;
  ParticleEmissionModule emission;
  ParticleShapeModule shape;
  ParticleTrailModule trails;

  void Play();                    // from the start of a cycle, keeping live particles
  void Stop(bool clear = false);  // stops emitting; live particles die out unless cleared
  void Clear();
  void Emit(int count);          // emits now, as the burst would
  void Simulate(float seconds);  // advances the system (called every frame with the frame time)

  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  size_t particleCount() const { return count_; }
  size_t capacity() const { return particles_.size(); }
  std::span<const Particle> particles() const { return {particles_.data(), count_}; }

  // Trail points of a live particle, oldest first; k < TrailPointCount(p).
  int TrailPointCount(const Particle& p) const { return p.trailCount; }
  glm::vec3 TrailPoint(const Particle& p, int k) const;
  // All of them into `out` (room for TrailPointCount(p)), oldest first; answers how many.
  int CopyTrail(const Particle& p, glm::vec3* out) const;
  glm::vec4 TrailColor(const Particle& p) const;

  static void Describe(TypeBuilder<ParticleSystem>& t) {
    t.Field("main", &ParticleSystem::main)
        .Field("emission", &ParticleSystem::emission)
        .Field("shape", &ParticleSystem::shape)
        .Field("trails", &ParticleSystem::trails);
  }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Reserve();  // storage for the current capacities; only when they changed
  float Random01();
  void Kill(size_t index);
  void RecordTrail(Particle& p);

  std::vector<Particle> particles_;     // live ones first: [0, count_)
  std::vector<glm::vec3> trailPoints_;  // maxPoints per trail slot
  std::vector<float> trailAges_;        // particle age at which each point was recorded
  std::vector<uint32_t> freeTrails_;    // a stack of unused trail slots, [0, freeCount_)
  size_t count_ = 0;
  size_t freeCount_ = 0;
  int trailCapacity_ = 0;   // maxPoints the storage was made for
  float time_ = 0.0f;       // seconds into the current cycle
  float rateCarry_ = 0.0f;  // fractional particles owed by rateOverTime
  bool burstDone_ = false;
  bool playing_ = false;
  bool emitting_ = false;
  uint32_t random_ = 1;
  bool seeded_ = false;
};

}  // namespace engine
