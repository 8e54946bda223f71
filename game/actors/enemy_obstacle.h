#pragma once
// An obstacle (a board or an iron plate): moves with the track and stops the knife's chopping for
// two seconds at every entry of the knife.
//
// The blow shows: the camera shakes with `ShakeStrength` (1 for a board; a heavier obstacle sets
// more on its template) and the object named by `Knocked`, a purely visual child, tips back and
// wobbles to rest. The record, the trigger, the movement and the recycling are the object's own
// and never move with it.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "game/actors/enemy_base.h"

namespace game {

class EnemyObstacle final : public EnemyBase {
 public:
  static constexpr float kKnockSeconds = 0.8f;

  float ShakeStrength = 1.0f;                  // the camera's shake at a hit
  engine::Handle<engine::SceneObject> Knocked;  // the visual child that takes the blow; none: nothing tips

  void Reset() override;  // parked at local (1000, 1000, 1000), the visual at rest
  float Speed() const { return speed; }  // world units per second, for the autoplay's look ahead

  bool Knocking() const { return knockTime_ >= 0.0f; }

  static void Describe(engine::TypeBuilder<EnemyObstacle>& t) {
    DescribeBase(t);
    t.Field("ShakeStrength", &EnemyObstacle::ShakeStrength).Field("Knocked", &EnemyObstacle::Knocked);
  }

 protected:
  void Start() override;
  void FixedUpdate() override;  // the frame's motion, a step's share at a time (track_motion.h)
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  void Knock();
  void StepKnock(float dt);
  void RestVisual();

  float knockTime_ = -1.0f;  // seconds into the knock; negative: at rest
  bool restCaptured_ = false;
  glm::vec3 restPosition_{0.0f};
  glm::quat restRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace game
