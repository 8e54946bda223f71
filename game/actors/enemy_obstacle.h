#pragma once
// An obstacle (a board or an iron plate): moves with the track and stops the knife's chopping for
// two seconds at every entry of the knife.
#include "game/actors/enemy_base.h"

namespace game {

class EnemyObstacle final : public EnemyBase {
 public:
  void Reset() override;  // parked at local (1000, 1000, 1000)
  float Speed() const { return speed; }  // world units per second, for the autoplay's look ahead

  static void Describe(engine::TypeBuilder<EnemyObstacle>& t) { DescribeBase(t); }

 protected:
  void Start() override { IsObstacle = true; }
  void FixedUpdate() override;  // the frame's motion, a step's share at a time (track_motion.h)
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  float speed = 12.0f;  // world units per second
};

}  // namespace game
