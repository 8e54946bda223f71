#pragma once

namespace app {

// Registers every component kind and asset kind of the engine and the game (idempotent).
void RegisterAll();

}  // namespace app
