#pragma once

namespace game {

// Registers the level tables' records and wires the level controller into the world driver's game
// initialisation and lifecycle steps. Idempotent.
void RegisterLevelComponents();

}  // namespace game
