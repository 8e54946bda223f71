#pragma once
// The physics world of one runtime (rt.Service<PhysicsWorld>()): a Bullet dynamics world stepped
// at the runtime's fixed 50 Hz steps. Each step:
//   1. sync: colliders and bodies enabled since the last step are built and added; kinematic
//      bodies and static colliders take their transforms; changed fields are applied (a switch
//      between kinematic and dynamic, or a new layer, re-adds the body); pending forces are applied;
//   2. the Bullet step;
//   3. dynamic bodies write their poses back to their transforms;
//   4. trigger pairs are read from Bullet's contact manifolds and compared with the last step's;
//   5. new pairs are reported, after Bullet has returned, so handlers may change anything.
//
// Layers map onto Bullet's filter group and mask (group = 1 << layer, mask = the layer's row of
// the collision matrix). Bullet's default groups keep kinematic and static objects apart, which
// would hide every trigger between the knife and the pieces, so groups are always explicit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/scene/runtime.h"

class btRigidBody;
struct btBroadphaseProxy;

namespace engine {

class Collider;
class Rigidbody;
struct WorldPose;

class PhysicsWorld final : public RuntimeSystem {
 public:
  explicit PhysicsWorld(Runtime& rt);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  int Order() const override { return -100; }  // first among the systems of a physics step
  void FixedStep(float dt) override;

  glm::vec3 gravity() const { return gravity_; }
  void SetGravity(glm::vec3 gravity);

  // The collision matrix; layers must be 0..31 (callers check).
  void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
  bool GetIgnoreLayerCollision(int layer1, int layer2) const;

  // Figures for tests and benchmarks.
  size_t touchingPairCount() const { return pairs_.size(); }  // trigger pairs touching after the last step
  size_t lastStepEntryCount() const { return lastEntryCount_; }
  size_t colliderCount() const { return colliders_.size(); }
  uint64_t stepCount() const { return steps_; }
  // Time spent so far, in nanoseconds: in whole steps (sync, Bullet, write-back, pairs, entries
  // and their handlers), and in Bullet's own step alone. For the report's physics_us_median and
  // bullet_us_median.
  uint64_t stepNanos() const { return stepNanos_; }
  uint64_t bulletNanos() const { return bulletNanos_; }
  // Bodies rebuilt in Bullet so far (made, or changed between kinematic and dynamic, layer or
  // shape): the deferred part of a hit, which may land in a later frame than the hit itself.
  uint64_t rebuildCount() const { return rebuilds_; }

 private:
  friend class Collider;
  friend class Rigidbody;
  friend struct PhysicsFilter;

  // A trigger pair: the two colliders (lower id first) and their memberships when it began.
  struct Pair {
    uint64_t key;
    Collider* a;
    Collider* b;
    uint32_t membershipA;
    uint32_t membershipB;
  };

  void Register(Collider& c);
  void Unregister(Collider& c);
  void Register(Rigidbody& rb);
  void Unregister(Rigidbody& rb);
  void EndPairsOf(const Collider& c);

  void Sync();
  void SyncBody(Rigidbody& rb);
  void SyncCollider(Collider& c);
  void ResolveBodyCollider(Rigidbody& rb);
  void RebuildBody(Rigidbody& rb, const WorldPose& pose, uint64_t filter);
  void RebuildCollider(Collider& c, const WorldPose& pose, uint64_t filter);
  void RemoveFromBullet(Rigidbody& rb);
  void RemoveFromBullet(Collider& c);
  void ApplyPending(Rigidbody& rb);
  static void SetReach(Collider& c);
  // A kinematic trigger pushes nothing, so Bullet is spared its velocity every step; it is
  // worked out from the last step's move when someone asks.
  static bool SkipsKinematicState(const btRigidBody& body);
  void FollowedVelocity(const btRigidBody& body, glm::vec3& linear, glm::vec3& angular) const;
  void UpdateBoxes();
  void KeepInFirstTree(btBroadphaseProxy& proxy);
  void WriteBack();
  void CollectPairs();
  void DispatchEntries();
  bool StillPaired(const Pair& p) const;
  uint64_t FilterFor(int layer) const;

  Runtime& rt_;
  struct Bullet;  // Bullet's objects, kept out of this header
  std::unique_ptr<Bullet> bullet_;
  glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
  uint32_t matrix_[32];  // row per layer: bit b set when the layer collides with layer b

  std::vector<Collider*> colliders_;  // registered (enabled, active) colliders
  // Those of colliders_ that no body carries (static ones, synced on their own), in the same
  // order; made again after any change of which collider a body carries.
  std::vector<Collider*> staticColliders_;
  bool staticCollidersStale_ = true;
  std::vector<Rigidbody*> bodies_;    // registered rigid bodies
  uint32_t nextId_ = 1;
  uint64_t steps_ = 0;
  uint64_t stepNanos_ = 0;
  uint64_t bulletNanos_ = 0;
  uint64_t rebuilds_ = 0;

  // Sorted by key. Scratch vectors keep their capacity, so a step without new pairs allocates nothing.
  std::vector<Pair> pairs_;
  std::vector<Pair> touching_;
  std::vector<Pair> entries_;
  size_t lastEntryCount_ = 0;
};

}  // namespace engine
