#pragma once
// The engine layers of the knife and of the track objects, and the one place that sets their
// collisions: the knife meets the track and nothing else; track objects meet only the knife.
// Neighbouring pieces of a fruit touch, and parked objects share one spot; letting them test each
// other would cost most of a physics step and report nothing the game uses.
namespace game {

struct TrackLayers {
  static constexpr int Knife = 8;
  static constexpr int Track = 9;

  // Names the two layers and sets the collision matrix of the current runtime's physics world.
  static void Configure();
};

}  // namespace game
