#pragma once
// The finish object: follows the last slot of the level and ends the level when the knife reaches
// it. It has no recycle line; it travels until the knife meets it.
#include <glm/vec3.hpp>

#include "game/actors/enemy_base.h"

namespace game {

class FinishEnemy final : public EnemyBase {
 public:
  bool IsMove = false;  // travelling toward the knife

  void ResetInit();  // back to its far-away spot, still, not finished
  void StartMove() { IsMove = true; }
  bool Finished() const { return IsFinish; }

  static void Describe(engine::TypeBuilder<FinishEnemy>& t) {
    DescribeBase(t);
    t.Field("IsMove", &FinishEnemy::IsMove);
  }

 protected:
  void FixedUpdate() override;  // the frame's motion, a step's share at a time (track_motion.h)
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  bool IsFinish = false;  // the knife has reached it since the last ResetInit: "EndGame" is sent once
  glm::vec3 faraway{1000.0f, 1000.0f, 10000.0f};
};

}  // namespace game
