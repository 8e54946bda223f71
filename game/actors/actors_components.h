#pragma once

namespace game {

// Registers the knife, track-object and juice components with the component registry and wires
// the knife and the juice pool into the world driver's game initialisation. Idempotent.
void RegisterActorsComponents();

}  // namespace game
