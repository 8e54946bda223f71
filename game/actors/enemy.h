#pragma once
// A fruit on the track: a root carrying Enemy and pieces (EnemyCollision) that come loose when the
// knife touches them. It moves toward the knife while it is in use and the level runs, and hands
// itself back to the track generator once it is behind the knife.
#include <vector>

#include "engine/scene/object.h"
#include "game/actors/enemy_base.h"

namespace game {

class EnemyCollision;

class Enemy final : public EnemyBase {
 public:
  // The fruit's pieces: every active EnemyCollision of the fruit, in hierarchy order, collected
  // when the component starts.
  std::vector<engine::Handle<EnemyCollision>> child;
  bool Splashed = false;  // its juice has been heard since it was laid out

  void Reset() override;  // parked at local (1000, 1000, 1000), every piece restored
  float Speed() const { return speed; }  // world units per second, for the autoplay's look ahead
  float TrackSpeed() const { return speed; }  // how fast it rides the belt, for what rides along

  static void Describe(engine::TypeBuilder<Enemy>& t) { DescribeBase(t); }

 protected:
  void Start() override;
  void FixedUpdate() override;  // the frame's motion, a step's share at a time (track_motion.h)
  void Update() override;

 private:
  void ResetPieces();
  void CheckPassedPieces();  // pieces that went past the knife uncut

};

}  // namespace game
