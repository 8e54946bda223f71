/*
 * Gives the knife and track layers their names and collision rules.
 */
#include "game/actors/track_layers.h"

#include "engine/physics/physics.h"
#include "engine/scene/scene_object.h"

namespace game {

void TrackLayers::Configure() {
  engine::Layers::SetLayerName(Knife, "Knife");
  engine::Layers::SetLayerName(Track, "Track");
  for (int layer = 0; layer < 32; ++layer) {
    // The third argument is false only for the knife-track pair, the one left colliding.
    engine::Physics::IgnoreLayerCollision(Knife, layer, layer != Track);
    engine::Physics::IgnoreLayerCollision(Track, layer, layer != Knife);
  }
}

}  // namespace game
