// The knife cut (Player::EnemtEnter, reached through PlayerController::EnemyEnter) cuts `other` by
// the blade's plane and places the halves at `pos` of the piece's fruit; the fruit-slicing code
// does the work. Nothing in the level flow calls it.
#include "game/actors/player.h"
#include "game/actors/slice_cut.h"

namespace game {

void Player::EnemtEnter(engine::SceneObject* other) {
  if (other) SliceCut::KnifeCut(*other, transform(), pos);
}

}  // namespace game
