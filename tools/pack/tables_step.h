#pragma once

namespace pack {

// Adds the level-table check to the tool's steps (once): a source folder that carries a level
// table must have well-formed tables, or the tool fails naming the file, row and entry.
void AddTablesStep();

}  // namespace pack
