#pragma once
// Shared pieces of the physics tests: a runtime at 50 fps (one physics step per frame), boxes
// with or without rigid bodies, and a probe that records trigger entries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/runtime.h"
#include "tests/support/test_support.h"

namespace physics_test {

enum class Body { None, Kinematic, Dynamic };

class Probe : public engine::Component {
 public:
  std::vector<std::string> entered;  // names of the other colliders' objects, in order
  std::function<void(engine::Collider&)> onEnter;

 protected:
  void OnTriggerEnter(engine::Collider& other) override {
    entered.push_back(other.gameObject().name);
    if (onEnter) onEnter(other);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() { engine::RegisterPhysicsComponents(); }

  engine::SceneObject* Box(const std::string& name, glm::vec3 position, glm::vec3 size, Body body,
                           bool trigger, int layer = 0) {
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->layer = layer;
    o->transform().localPosition = position;
    if (body != Body::None) {
      auto* rb = o->AddComponent<engine::Rigidbody>();
      rb->isKinematic = body == Body::Kinematic;
      rb->useGravity = body == Body::Dynamic;
    }
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    o->AddComponent<Probe>();
    return o;
  }
  static Probe& ProbeOf(engine::SceneObject* o) { return *o->GetComponent<Probe>(); }
  static std::vector<std::string> Entries(engine::SceneObject* o) { return ProbeOf(o).entered; }
  void Frames(int n) { testing_support::RunFrames(rt, n); }
  engine::PhysicsWorld& world() { return rt.Service<engine::PhysicsWorld>(); }

  engine::Runtime rt{engine::RuntimeConfig{"", "", 50.0}};
};

using Names = std::vector<std::string>;

}  // namespace physics_test
