#pragma once
// An obstacle (a board or an iron plate): moves with the track and stops the knife's chopping for
// two seconds at every entry of the knife.
#include "game/actors/enemy_base.h"

namespace game {

class EnemyObstacle final : public EnemyBase {
 public:
  // How hard a hit on it shakes the view, set on the template (the board 1, the iron plate 2):
  // the strength a hit's shake takes from the obstacle.
  float ShakeStrength = 1.0f;

  void Reset() override;  // parked at local (1000, 1000, 1000)

  static void Describe(engine::TypeBuilder<EnemyObstacle>& t) {
    DescribeBase(t);
    t.Field("ShakeStrength", &EnemyObstacle::ShakeStrength);
  }

 protected:
  void Start() override { IsObstacle = true; }
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
};

}  // namespace game
