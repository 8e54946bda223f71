#pragma once
// The one registration point of the engine's and the game's kinds, for everything that loads
// the game's content: the game binary, the package tool, the tests, benchmarks and fuzz targets.

namespace game {

// Registers every component kind and asset kind of the engine and the game (idempotent).
void RegisterAll();

}  // namespace game
