#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "engine/physics/box_collider.h"
#include "engine/physics/bullet_convert.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_pose.h"

namespace engine {
namespace {

constexpr float kMinMass = 1e-4f;

uint64_t PairKey(uint32_t idA, uint32_t idB) {
  return (uint64_t(idA) << 32) | idB;
}
int FilterGroup(uint64_t filter) {
  return static_cast<int>(static_cast<uint32_t>(filter >> 32));
}
int FilterMask(uint64_t filter) {
  return static_cast<int>(static_cast<uint32_t>(filter));
}
Collider* ColliderOf(const btCollisionObject* o) {
  return static_cast<Collider*>(o->getUserPointer());
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Bullet damps by (1 - d)^dt per step; game engines by 1 / (1 + drag * dt). Same decay per step:
float BulletDamping(float drag, float dt) {
  if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
  return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}

}  // namespace

// Broadphase filter: the layer matrix (group and mask), then the pairs that can matter at all.
// Two static colliders never meet; two solid shapes meet only when one is dynamic (no one
// listens to solid contacts otherwise). Every input of this test changes only with a re-add,
// which makes the broadphase ask again.
struct PhysicsFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const Collider* a = ColliderOf(o0);
    const Collider* b = ColliderOf(o1);
    if (!a || !b || a == b) return false;
    if (!a->attached_ && !b->attached_) return false;
    if (a->builtTrigger_ || b->builtTrigger_) return true;
    return !o0->isStaticOrKinematicObject() || !o1->isStaticOrKinematicObject();
  }
};

struct PhysicsWorld::Bullet {
  // Bullet's world with its box pass replaced by ours (UpdateBoxes), which knows what moved.
  struct World final : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    PhysicsWorld* owner = nullptr;
    void updateAabbs() override { owner->UpdateBoxes(); }
    // Bullet works out every awake kinematic body's velocity from its move before each step;
    // only bodies with contact response use it.
    void saveKinematicState(btScalar dt) override {
      for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
        if (body && body->isKinematicObject() && body->getActivationState() != ISLAND_SLEEPING &&
            !SkipsKinematicState(*body))
          body->saveKinematicState(dt);
      }
    }
  };

  // Bullet's pools (4,096 contact manifolds and as many pair algorithms by default) are threaded
  // into free lists when made, touching every page: about 4 MB and 2.5 ms at start-up. The
  // busiest level holds about 120 pairs at once; a pool that runs out hands further ones to the
  // heap, so a level far past that would only allocate, never fail.
  static btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
  }
  btDefaultCollisionConfiguration configuration{PoolSizes()};
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  World world{&dispatcher, &broadphase, &solver, &configuration};
  PhysicsFilter filter;
  btSphereShape bareShape{0.05f};  // the shape of a Rigidbody without collider (it collides with nothing)
};

PhysicsWorld::PhysicsWorld(Runtime& rt) : rt_(rt), bullet_(std::make_unique<Bullet>()) {
  std::fill(std::begin(matrix_), std::end(matrix_), 0xffffffffu);
  bullet_->world.setGravity(ToBt(gravity_));
  bullet_->world.getPairCache()->setOverlapFilterCallback(&bullet_->filter);
  bullet_->world.owner = this;
  pairs_.reserve(256);
  touching_.reserve(256);
  staticColliders_.reserve(64);
  entries_.reserve(64);
  // Bullet sizes each tree's walk stack the first time two trees meet, in the middle of some
  // level frame; sized here, that frame allocates nothing.
  for (btDbvt& tree : bullet_->broadphase.m_sets) tree.m_stkStack.resize(btDbvt::DOUBLE_STACKSIZE);
  rt_.AddSystem(this);
}

PhysicsWorld::~PhysicsWorld() {
  rt_.RemoveSystem(this);
  for (Collider* c : colliders_) {
    RemoveFromBullet(*c);
    c->world_ = nullptr;
    c->body_ = nullptr;
    c->attached_ = nullptr;
  }
  for (Rigidbody* rb : bodies_) {
    RemoveFromBullet(*rb);
    rb->world_ = nullptr;
    rb->bodyCollider_ = nullptr;
  }
}

void PhysicsWorld::SetGravity(glm::vec3 gravity) {
  gravity_ = gravity;
  bullet_->world.setGravity(ToBt(gravity));
  for (Rigidbody* rb : bodies_)
    rb->builtGravity_ = rb->builtGravity_ < 0 ? -1 : 2;  // re-applied at the next step
}

void PhysicsWorld::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  const uint32_t bit1 = 1u << layer1, bit2 = 1u << layer2;
  if (ignore) {
    matrix_[layer1] &= ~bit2;
    matrix_[layer2] &= ~bit1;
  } else {
    matrix_[layer1] |= bit2;
    matrix_[layer2] |= bit1;
  }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layer1, int layer2) const {
  return (matrix_[layer1] & (1u << layer2)) == 0;
}

uint64_t PhysicsWorld::FilterFor(int layer) const {
  if (layer < 0 || layer > 31) layer = 0;
  return (uint64_t(1u << layer) << 32) | matrix_[layer];
}

// ---- registration ---------------------------------------------------------------------------

void PhysicsWorld::Register(Collider& c) {
  c.world_ = this;
  staticCollidersStale_ = true;
  c.box_ = dynamic_cast<const BoxCollider*>(&c);
  c.index_ = colliders_.size();
  colliders_.push_back(&c);
  if (c.id_ == 0) c.id_ = nextId_++;
  c.needsBuild_ = true;
  c.body_ = nullptr;
  c.attached_ = nullptr;
  for (const auto& comp : c.gameObject().components()) {
    auto* rb = dynamic_cast<Rigidbody*>(comp.get());
    if (rb && rb->IsAlive() && rb->world_ == this) {
      c.attached_ = rb;
      rb->needsRebuild_ = true;  // may take this collider as its shape
      break;
    }
  }
}

void PhysicsWorld::Unregister(Collider& c) {
  staticCollidersStale_ = true;
  if (Rigidbody* rb = c.body_) {
    RemoveFromBullet(*rb);
    if (rb->body_) rb->body_->setCollisionShape(&bullet_->bareShape);  // this shape may go away
    rb->bodyCollider_ = nullptr;
    rb->needsRebuild_ = true;
    c.body_ = nullptr;
  }
  RemoveFromBullet(c);
  EndPairsOf(c);
  ++c.membership_;
  Collider* last = colliders_.back();
  colliders_[c.index_] = last;
  last->index_ = c.index_;
  colliders_.pop_back();
  c.world_ = nullptr;
  c.attached_ = nullptr;
}

void PhysicsWorld::Register(Rigidbody& rb) {
  rb.world_ = this;
  rb.index_ = bodies_.size();
  bodies_.push_back(&rb);
  rb.needsRebuild_ = true;
  rb.bodyCollider_ = nullptr;
  for (const auto& comp : rb.gameObject().components()) {
    auto* c = dynamic_cast<Collider*>(comp.get());
    if (c && c->world_ == this && !c->attached_) {
      c->attached_ = &rb;
      c->needsBuild_ = true;
    }
  }
}

void PhysicsWorld::Unregister(Rigidbody& rb) {
  staticCollidersStale_ = true;
  RemoveFromBullet(rb);
  if (Collider* c = rb.bodyCollider_) {
    c->body_ = nullptr;
    rb.bodyCollider_ = nullptr;
  }
  for (Collider* c : colliders_) {
    if (c->attached_ != &rb) continue;
    c->attached_ = nullptr;
    c->needsBuild_ = true;  // a static collider from now on; its pairs stay if still eligible
  }
  Rigidbody* last = bodies_.back();
  bodies_[rb.index_] = last;
  last->index_ = rb.index_;
  bodies_.pop_back();
  rb.world_ = nullptr;
}

void PhysicsWorld::EndPairsOf(const Collider& c) {
  std::erase_if(pairs_, [&c](const Pair& p) { return p.a == &c || p.b == &c; });
}

void PhysicsWorld::RemoveFromBullet(Rigidbody& rb) {
  if (!rb.inBullet_) return;
  bullet_->world.removeRigidBody(rb.body_.get());
  rb.inBullet_ = false;
}

void PhysicsWorld::RemoveFromBullet(Collider& c) {
  if (!c.inBullet_) return;
  bullet_->world.removeCollisionObject(c.object_.get());
  c.inBullet_ = false;
}

// Adding an object to Bullet makes its box; from then on the box pass keeps it.
void PhysicsWorld::SetReach(Collider& c) {
  btVector3 center;
  btScalar radius = 0;
  c.shape_->getBoundingSphere(center, radius);
  c.boxRadius_ = center.length() + radius + gContactBreakingThreshold;
  c.boxStale_ = false;
}

bool PhysicsWorld::SkipsKinematicState(const btRigidBody& body) {
  return body.isKinematicObject() && body.getMotionState() == nullptr &&
         (body.getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// As Bullet would have it: the move from the pose before the last step to the pose of that step.
void PhysicsWorld::FollowedVelocity(const btRigidBody& body, glm::vec3& linear, glm::vec3& angular) const {
  btVector3 lin(0, 0, 0), ang(0, 0, 0);
  const float dt = rt_.time().fixedDeltaTime;
  if (dt > 0.0f)
    btTransformUtil::calculateVelocity(body.getInterpolationWorldTransform(), body.getWorldTransform(), dt,
                                       lin, ang);
  linear = ToGlm(lin);
  angular = ToGlm(ang);
}

// ---- the step -------------------------------------------------------------------------------

void PhysicsWorld::FixedStep(float dt) {
  const int64_t start = NowNanos();
  Sync();
  const int64_t bulletStart = NowNanos();
  bullet_->world.stepSimulation(dt, 0, dt);
  const int64_t bulletEnd = NowNanos();
  ++steps_;
  WriteBack();
  CollectPairs();
  DispatchEntries();
  bulletNanos_ += static_cast<uint64_t>(bulletEnd - bulletStart);
  stepNanos_ += static_cast<uint64_t>(NowNanos() - start);
}

// Bullet's own box pass re-places every awake object in the broadphase tree each step, and every
// object that follows a transform is awake (see Rebuild*): each moving track piece cost a tree
// update and a tree query per step, wherever it was. Here a kinematic or static object's box is
// made again only when it moved and it is, or its old box was, near an object of a layer it can
// meet; everywhere else its old box stays, and no pair can start there anyway. Pairs still start
// from a current box, so contacts begin and end as with Bullet's pass. An awake dynamic body is
// taken as moved every step, its reach grown by the step's travel (Bullet's box of it spans the
// step's motion): a cut piece falling away under the track costs nothing once nothing it can
// meet is near.
void PhysicsWorld::UpdateBoxes() {
  // Far enough that a box kept out there, fattened by the broadphase, meets no partner's box.
  constexpr float kNear = 0.5f;
  btCollisionWorld& world = bullet_->world;
  btCollisionObjectArray& objects = world.getCollisionObjectArray();
  const int count = objects.size();

  struct Box {
    btVector3 lo, hi;
    bool any;
  };
  const float dt = rt_.time().fixedDeltaTime;
  // How far from its origin an object's box can reach this step.
  const auto reachOf = [dt](const btCollisionObject& o, const Collider& c) {
    float r = c.boxRadius_;
    if (!o.isStaticOrKinematicObject())
      if (const btRigidBody* body = btRigidBody::upcast(&o)) r += body->getLinearVelocity().length() * dt;
    return btVector3(r, r, r);
  };
  Box layers[32];
  for (Box& b : layers) b.any = false;
  uint32_t present = 0;
  for (int i = 0; i < count; ++i) {
    const btCollisionObject* o = objects[i];
    const Collider* c = ColliderOf(o);
    const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!c || !proxy || proxy->m_collisionFilterGroup == 0) continue;
    const int layer = std::countr_zero(static_cast<uint32_t>(proxy->m_collisionFilterGroup));
    const btVector3& at = o->getWorldTransform().getOrigin();
    const btVector3 reach = reachOf(*o, *c);
    Box& b = layers[layer];
    if (!b.any) {
      b = {at - reach, at + reach, true};
    } else {
      b.lo.setMin(at - reach);
      b.hi.setMax(at + reach);
    }
    present |= 1u << layer;
  }
  // Per layer, the box around everything of the layers that meet it both ways.
  Box near[32];
  for (int layer = 0; layer < 32; ++layer) {
    near[layer].any = false;
    if (!(present & (1u << layer))) continue;
    for (int other = 0; other < 32; ++other) {
      if (!(present & (1u << other)) || !(matrix_[layer] & (1u << other)) ||
          !(matrix_[other] & (1u << layer)))
        continue;
      Box& b = near[layer];
      if (!b.any) {
        b = layers[other];
      } else {
        b.lo.setMin(layers[other].lo);
        b.hi.setMax(layers[other].hi);
      }
    }
    const btVector3 margin(kNear, kNear, kNear);
    near[layer].lo -= margin;
    near[layer].hi += margin;
  }

  for (int i = 0; i < count; ++i) {
    btCollisionObject* o = objects[i];
    Collider* c = ColliderOf(o);
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    const bool dynamic = !o->isStaticOrKinematicObject();
    if (dynamic) {
      if (!o->isActive()) continue;  // asleep: Bullet leaves its box too
      if (!c || !proxy || proxy->m_collisionFilterGroup == 0) {
        world.updateSingleAabb(o);
        continue;
      }
      c->boxStale_ = true;  // moved by the simulation
    }
    if (!c || !proxy || proxy->m_collisionFilterGroup == 0) continue;  // meets nothing
    if (c->boxStale_) {
      const Box& b = near[std::countr_zero(static_cast<uint32_t>(proxy->m_collisionFilterGroup))];
      const btVector3& at = o->getWorldTransform().getOrigin();
      const btVector3 reach = reachOf(*o, *c);
      if (b.any && (TestAabbAgainstAabb2(at - reach, at + reach, b.lo, b.hi) ||
                    TestAabbAgainstAabb2(proxy->m_aabbMin, proxy->m_aabbMax, b.lo, b.hi))) {
        world.updateSingleAabb(o);
        c->boxStale_ = false;
        continue;
      }
    }
    // The same box again: the broadphase moves boxes not given for two steps into its second
    // tree, and each such move, there and back, allocates a node. Kept in the first tree, as
    // Bullet's own pass keeps every awake object, the tree does no work and allocates nothing.
    KeepInFirstTree(*proxy);
  }
}

// What the broadphase's setAabb does with a box that has not changed, without its tests: the
// proxy goes to the head of the current stage's list (the broadphase moves the proxies of the
// other stage, not given a box for two steps, to its second tree). A proxy already in the second
// tree goes back through setAabb, which moves its leaf.
void PhysicsWorld::KeepInFirstTree(btBroadphaseProxy& p) {
  btDbvtBroadphase& broadphase = bullet_->broadphase;
  auto& proxy = static_cast<btDbvtProxy&>(p);
  if (proxy.stage < 0 || proxy.stage >= btDbvtBroadphase::STAGECOUNT) {
    broadphase.setAabb(&proxy, proxy.m_aabbMin, proxy.m_aabbMax, &bullet_->dispatcher);
    return;
  }
  btDbvtProxy*& from = broadphase.m_stageRoots[proxy.stage];
  if (proxy.links[0]) proxy.links[0]->links[1] = proxy.links[1];
  else from = proxy.links[1];
  if (proxy.links[1]) proxy.links[1]->links[0] = proxy.links[0];
  btDbvtProxy*& to = broadphase.m_stageRoots[broadphase.m_stageCurrent];
  proxy.links[0] = nullptr;
  proxy.links[1] = to;
  if (to) to->links[0] = &proxy;
  to = &proxy;
  proxy.stage = broadphase.m_stageCurrent;
}

void PhysicsWorld::Sync() {
  const Transform::PoseReadScope poses;  // nothing moves while the step's poses are read
  for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i]);
  if (staticCollidersStale_) {
    staticColliders_.clear();
    for (Collider* c : colliders_)
      if (!c->body_) staticColliders_.push_back(c);
    staticCollidersStale_ = false;
  }
  for (Collider* c : staticColliders_) SyncCollider(*c);
}

// The body's shape is the first registered collider of its object, in component order.
void PhysicsWorld::ResolveBodyCollider(Rigidbody& rb) {
  Collider* first = nullptr;
  for (const auto& comp : rb.gameObject().components()) {
    auto* c = dynamic_cast<Collider*>(comp.get());
    if (c && c->world_ == this) {
      first = c;
      break;
    }
  }
  if (first == rb.bodyCollider_) return;
  staticCollidersStale_ = true;
  if (Collider* old = rb.bodyCollider_) {
    old->body_ = nullptr;
    old->needsBuild_ = true;  // becomes a static shape following the object
  }
  rb.bodyCollider_ = first;
  if (first) {
    RemoveFromBullet(*first);  // an internal re-add: its pairs are kept
    first->body_ = &rb;
    first->needsBuild_ = true;
  }
}

void PhysicsWorld::SyncBody(Rigidbody& rb) {
  if (rb.needsRebuild_) ResolveBodyCollider(rb);
  const Transform& transform = rb.transform();
  const Transform::Pose& pose = transform.worldPose();
  Collider* c = rb.bodyCollider_;
  const BoxCollider* box = c ? c->box_ : nullptr;
  const bool dynamic = !rb.isKinematic;
  const uint64_t filter = c ? FilterFor(rb.gameObject().layer) : 0;
  // A box is asked without a call: every body of the track is one.
  const auto shapeOutdated = [&] {
    return box ? box->size != box->builtSize_ || pose.scale != box->builtScale_ : c->ShapeOutdated(pose.scale, dynamic);
  };
  const bool rebuild = rb.needsRebuild_ || !rb.inBullet_ || rb.builtKinematic_ != rb.isKinematic ||
                       rb.builtFilter_ != filter ||
                       (c && (c->needsBuild_ || c->builtTrigger_ != c->isTrigger || shapeOutdated()));
  if (rebuild) {
    RebuildBody(rb, {pose.position, pose.rotation, pose.scale}, filter);
    rb.lastPoseStamp_ = transform.worldPoseStamp();
  } else {
    btRigidBody& body = *rb.body_;
    // Bullet works out no velocity for it; the last move is read from the two poses (zero once
    // they are the same, which they stay until it moves again).
    if (rb.skipsKinematicState_ && !rb.interpolationCurrent_) {
      body.setInterpolationWorldTransform(body.getWorldTransform());
      rb.interpolationCurrent_ = true;
    }
    const glm::vec3 localOffset = c ? pose.scale * (box ? box->center : c->Center()) : glm::vec3(0.0f);
    // The same pose stamp as when Bullet was last given the pose (or it was read back): the same pose.
    const uint64_t stamp = transform.worldPoseStamp();
    const bool moved = localOffset != rb.lastLocalOffset_ ||
                       (stamp != rb.lastPoseStamp_ &&
                        (pose.position != rb.lastPosition_ || pose.rotation != rb.lastRotation_));
    rb.lastPoseStamp_ = stamp;
    if (moved) {
      // Kinematic: follow the transform. Dynamic: the transform was moved by someone else since
      // the last write-back (a teleport, or a moving parent): the body goes along.
      const btTransform t(ToBt(pose.rotation), ToBt(pose.position + pose.rotation * localOffset));
      body.setWorldTransform(t);
      if (dynamic) {
        body.setInterpolationWorldTransform(t);
        body.activate(true);
      } else {
        rb.interpolationCurrent_ = false;
      }
      if (c) c->boxStale_ = true;
      rb.lastPosition_ = pose.position;
      rb.lastRotation_ = pose.rotation;
      rb.lastLocalOffset_ = localOffset;
    }
    if (dynamic) {
      const float mass = std::max(rb.mass, kMinMass);
      if (mass != rb.builtMass_) {
        btVector3 inertia(0, 0, 0);
        body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        body.updateInertiaTensor();
        rb.builtMass_ = mass;
      }
      if (int(rb.useGravity) != rb.builtGravity_) {
        body.setGravity(rb.useGravity ? ToBt(gravity_) : btVector3(0, 0, 0));
        rb.builtGravity_ = int(rb.useGravity);
        body.activate(true);
      }
    }
    if (rb.drag != rb.builtDrag_ || rb.angularDrag != rb.builtAngularDrag_) {
      const float dt = rt_.time().fixedDeltaTime;
      body.setDamping(BulletDamping(rb.drag, dt), BulletDamping(rb.angularDrag, dt));
      rb.builtDrag_ = rb.drag;
      rb.builtAngularDrag_ = rb.angularDrag;
    }
  }
  ApplyPending(rb);
}

void PhysicsWorld::RebuildBody(Rigidbody& rb, const WorldPose& pose, uint64_t filter) {
  ++rebuilds_;
  RemoveFromBullet(rb);
  Collider* c = rb.bodyCollider_;
  const bool dynamic = !rb.isKinematic;
  btCollisionShape* shape = &bullet_->bareShape;
  if (c) {
    if (c->needsBuild_ || c->ShapeOutdated(pose.scale, dynamic)) {
      c->shape_.reset();
      c->shape_ = c->MakeShape(pose.scale, dynamic);
      c->needsBuild_ = false;
    }
    c->builtTrigger_ = c->isTrigger;
    if (c->shape_) shape = c->shape_.get();
  }
  const bool firstBuild = !rb.body_;
  if (!rb.body_) {
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape);
    rb.body_ = std::make_unique<btRigidBody>(info);
  }
  btRigidBody& body = *rb.body_;
  body.setCollisionShape(shape);
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (rb.isKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (!c || c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);

  if (dynamic) {
    const float mass = std::max(rb.mass, kMinMass);
    btVector3 inertia(0, 0, 0);
    shape->calculateLocalInertia(mass, inertia);
    body.setMassProps(mass, inertia);
    rb.builtMass_ = mass;
    body.setGravity(rb.useGravity ? ToBt(gravity_) : btVector3(0, 0, 0));
    rb.builtGravity_ = int(rb.useGravity);
  } else {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.setGravity(btVector3(0, 0, 0));
    rb.builtMass_ = 0.0f;
    rb.builtGravity_ = int(rb.useGravity);
  }
  body.updateInertiaTensor();
  const float dt = rt_.time().fixedDeltaTime;
  body.setDamping(BulletDamping(rb.drag, dt), BulletDamping(rb.angularDrag, dt));
  rb.builtDrag_ = rb.drag;
  rb.builtAngularDrag_ = rb.angularDrag;
  // A body let go by its transform starts at rest, whatever Bullet computed while it followed.
  if (firstBuild || (rb.builtKinematic_ && dynamic)) {
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  }
  body.clearForces();

  const glm::vec3 localOffset = c ? pose.scale * c->Center() : glm::vec3(0.0f);
  const btTransform t(ToBt(pose.rotation), ToBt(pose.position + pose.rotation * localOffset));
  body.setWorldTransform(t);
  body.setInterpolationWorldTransform(t);
  // A collider without a shape (a mesh collider lacking its mesh) leaves the body touching nothing.
  const bool shaped = c && c->shape_;
  body.setUserPointer(shaped ? c : nullptr);
  if (shaped) SetReach(*c);
  // Sleeping pairs are never tested: a resting kinematic knife would stop seeing the finish gate.
  if (rb.isKinematic || !c || c->isTrigger)
    body.forceActivationState(DISABLE_DEACTIVATION);
  else {
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0.0f);
  }
  bullet_->world.addRigidBody(&body, shaped ? FilterGroup(filter) : 0, shaped ? FilterMask(filter) : 0);
  rb.inBullet_ = true;
  rb.needsRebuild_ = false;
  rb.builtKinematic_ = rb.isKinematic;
  rb.skipsKinematicState_ = SkipsKinematicState(body);
  rb.interpolationCurrent_ = true;
  rb.builtFilter_ = filter;
  rb.lastPosition_ = pose.position;
  rb.lastRotation_ = pose.rotation;
  rb.lastLocalOffset_ = localOffset;
}

void PhysicsWorld::SyncCollider(Collider& c) {
  const WorldPose pose = ComputeWorldPose(c.transform());
  const uint64_t filter = FilterFor(c.gameObject().layer);
  if (c.needsBuild_ || c.builtTrigger_ != c.isTrigger || c.builtFilter_ != filter ||
      c.ShapeOutdated(pose.scale, false)) {
    RebuildCollider(c, pose, filter);
    return;
  }
  if (!c.inBullet_) return;
  const glm::vec3 position = pose.Apply(c.Center());
  if (position == c.lastPosition_ && pose.rotation == c.lastRotation_) return;
  c.object_->setWorldTransform(btTransform(ToBt(pose.rotation), ToBt(position)));
  c.boxStale_ = true;
  c.lastPosition_ = position;
  c.lastRotation_ = pose.rotation;
}

void PhysicsWorld::RebuildCollider(Collider& c, const WorldPose& pose, uint64_t filter) {
  RemoveFromBullet(c);
  c.shape_.reset();
  c.shape_ = c.MakeShape(pose.scale, false);
  c.needsBuild_ = false;
  c.builtTrigger_ = c.isTrigger;
  c.builtFilter_ = filter;
  if (!c.shape_) return;  // nothing to collide with until the shape's inputs change
  if (!c.object_) c.object_ = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *c.object_;
  o.setCollisionShape(c.shape_.get());
  o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                      (c.isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  const glm::vec3 position = pose.Apply(c.Center());
  const btTransform t(ToBt(pose.rotation), ToBt(position));
  o.setWorldTransform(t);
  o.setInterpolationWorldTransform(t);
  o.setUserPointer(&c);
  SetReach(c);
  o.forceActivationState(DISABLE_DEACTIVATION);  // follows its transform: never asleep
  bullet_->world.addCollisionObject(&o, FilterGroup(filter), FilterMask(filter));
  c.inBullet_ = true;
  c.lastPosition_ = position;
  c.lastRotation_ = pose.rotation;
}

void PhysicsWorld::ApplyPending(Rigidbody& rb) {
  if (!rb.hasPending_) return;
  rb.hasPending_ = false;
  const glm::vec3 zero(0.0f);
  btRigidBody& body = *rb.body_;
  if (!rb.isKinematic) {
    bool any = false;
    if (rb.hasPendingVelocity_) {
      body.setLinearVelocity(ToBt(rb.pendingVelocity_));
      any = true;
    }
    if (rb.hasPendingAngularVelocity_) {
      body.setAngularVelocity(ToBt(rb.pendingAngularVelocity_));
      any = true;
    }
    if (rb.pendingVelocityChange_ != zero) {
      body.setLinearVelocity(body.getLinearVelocity() + ToBt(rb.pendingVelocityChange_));
      any = true;
    }
    if (rb.pendingImpulse_ != zero) {
      body.applyCentralImpulse(ToBt(rb.pendingImpulse_));
      any = true;
    }
    const glm::vec3 force = rb.pendingForce_ + rb.pendingAcceleration_ * std::max(rb.mass, kMinMass);
    if (force != zero) {
      body.applyCentralForce(ToBt(force));
      any = true;
    }
    if (rb.pendingAngularVelocityChange_ != zero) {
      body.setAngularVelocity(body.getAngularVelocity() + ToBt(rb.pendingAngularVelocityChange_));
      any = true;
    }
    if (rb.pendingAngularImpulse_ != zero) {
      body.applyTorqueImpulse(ToBt(rb.pendingAngularImpulse_));
      any = true;
    }
    if (rb.pendingTorque_ != zero) {
      body.applyTorque(ToBt(rb.pendingTorque_));
      any = true;
    }
    if (any) body.activate(true);
  }
  // A kinematic body ignores forces, as it ignores velocities.
  rb.hasPendingVelocity_ = rb.hasPendingAngularVelocity_ = false;
  rb.pendingVelocityChange_ = rb.pendingImpulse_ = rb.pendingForce_ = rb.pendingAcceleration_ = zero;
  rb.pendingAngularVelocityChange_ = rb.pendingAngularImpulse_ = rb.pendingTorque_ = zero;
}

void PhysicsWorld::WriteBack() {
  for (Rigidbody* rb : bodies_) {
    if (!rb->inBullet_ || rb->builtKinematic_) continue;
    const btRigidBody& body = *rb->body_;
    if (!body.isActive()) continue;
    const btTransform& t = body.getWorldTransform();
    const glm::quat rotation = ToGlm(t.getRotation());
    Transform& transform = rb->transform();
    transform.SetPositionAndRotation(ToGlm(t.getOrigin()) - rotation * rb->lastLocalOffset_, rotation);
    // Kept as read back, so the next sync tells a move by someone else from rounding.
    const WorldPose pose = ComputeWorldPose(transform);
    rb->lastPosition_ = pose.position;
    rb->lastRotation_ = pose.rotation;
    rb->lastPoseStamp_ = transform.worldPoseStamp();
  }
}

// A pair touches when one of its manifold points has distance <= 0: Bullet keeps points a little
// beyond contact (its breaking threshold), and those are not an overlap yet.
void PhysicsWorld::CollectPairs() {
  touching_.clear();
  btCollisionDispatcher& dispatcher = bullet_->dispatcher;
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    bool touching = false;
    for (int j = 0; j < m->getNumContacts() && !touching; ++j)
      touching = m->getContactPoint(j).getDistance() <= 0.0f;
    if (!touching) continue;
    Collider* a = ColliderOf(m->getBody0());
    Collider* b = ColliderOf(m->getBody1());
    if (!a || !b || a == b) continue;
    if (!(a->builtTrigger_ || b->builtTrigger_) || !(a->attached_ || b->attached_)) continue;
    if (a->id_ > b->id_) std::swap(a, b);
    touching_.push_back({PairKey(a->id_, b->id_), a, b, a->membership_, b->membership_});
  }
  std::sort(touching_.begin(), touching_.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
  touching_.erase(std::unique(touching_.begin(), touching_.end(),
                              [](const Pair& x, const Pair& y) { return x.key == y.key; }),
                  touching_.end());
  entries_.clear();
  size_t j = 0;
  for (const Pair& p : touching_) {
    while (j < pairs_.size() && pairs_[j].key < p.key) ++j;
    if (j == pairs_.size() || pairs_[j].key != p.key) entries_.push_back(p);
  }
  pairs_.swap(touching_);
  lastEntryCount_ = entries_.size();
}

bool PhysicsWorld::StillPaired(const Pair& p) const {
  return p.a->world_ == this && p.b->world_ == this && p.a->membership_ == p.membershipA &&
         p.b->membership_ == p.membershipB;
}

namespace {
void Deliver(Collider& self, Collider& other) {
  SceneObject& o = self.gameObject();
  const size_t count = o.components().size();  // components added by a handler wait for the next entry
  for (size_t i = 0; i < count; ++i) {
    Component* c = o.components()[i].get();
    if (c->IsAlive()) c->DeliverTriggerEnter(other);
  }
}
}  // namespace

// Entries go out after Bullet has returned: handlers may switch bodies, add components and
// bodies, deactivate or destroy objects. An entry whose pair ended meanwhile is dropped.
void PhysicsWorld::DispatchEntries() {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Pair p = entries_[i];
    if (!StillPaired(p)) continue;
    Deliver(*p.a, *p.b);
    if (!StillPaired(p)) continue;
    Deliver(*p.b, *p.a);
  }
  entries_.clear();
}

}  // namespace engine
