#pragma once
// Checks of the game's content, made where the content enters: by kestrum-pack on the source
// folder, by `kestrum --check-content`, and by the game at start-up, so a broken table stops the
// game before it starts instead of in the middle of a level. Each problem is one message naming
// the file, and for a table the row and the entry at fault.
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Resources;
}

namespace game {

// Limits of a level's length in slots: the track lays out 20 objects at once, and a level of 19
// slots is the shortest whose lay-out never asks for a slot past the finish.
inline constexpr long kMinLevelSlots = 19;
inline constexpr long kMaxLevelSlots = 10000;

// The level and fruit tables: present, of the tables' shape, every FruitTypesNew entry "T:N" with
// T >= -1, and every level 19 to 10,000 slots long.
std::vector<std::string> CheckLevelTables(engine::Resources& resources);

// Whether the package carries a level table at all (kestrum-pack checks tables only then).
bool HasLevelTable(engine::Resources& resources);

// The tables, and the templates the game loads by path (knife, knife models, obstacle, finish
// object, juice effect) with the component each needs on its root.
std::vector<std::string> CheckGameContent(engine::Resources& resources);

// Whether a scene starts the game (it holds the world driver), and so needs the game's content.
bool SceneRunsGame(engine::Resources& resources, std::string_view scene);

}  // namespace game
