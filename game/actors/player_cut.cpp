// The knife cut (Player::EnemtEnter, reached through PlayerController::EnemyEnter) is the
// fruit-slicing work's: it cuts `other` by the blade's plane and places the halves at `pos`.
// Until that lands a cut leaves the object as it is. Nothing in the level flow calls it.
#include "engine/log/log.h"
#include "game/actors/player.h"

namespace game {

void Player::EnemtEnter(engine::SceneObject* other) {
  (void)pos;
  if (other) engine::Log::Warning("the knife cut is not built yet", other->name);
}

}  // namespace game
