#pragma once

namespace pack {

// Adds the content checks to the tool's steps (once): a source folder that carries a level table,
// or a scene that runs the game, must have well-formed tables (the file, row and field or entry
// named); a scene that runs the game must hold what the game finds in it, and the templates the
// game loads by path must be there with what it needs (the file and the object named).
void AddTablesStep();

}  // namespace pack
