#pragma once
// Registration of the fruit-slicing components (the cutter rig's Slice_Manager and its projectile's
// Slice). Idempotent; the app and tests call it.
namespace game {

void RegisterSliceComponents();

}  // namespace game
