#pragma once
// Checks of the game's content, made where the content enters: by kestrum-pack on the source
// folder, by `kestrum --check-content`, and by the game at start-up, so broken content stops the
// game before it starts instead of giving a level that never ends. Each problem is one message
// naming the file, and the row and field, or the object, at fault.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/level/entity_fruit_value.h"

namespace engine {
class Resources;
}

namespace game {

// Limits of a level's length in slots: the track lays out 20 objects at once, and a level of 19
// slots is the shortest whose lay-out never asks for a slot past the finish.
inline constexpr long kMinLevelSlots = 19;
inline constexpr long kMaxLevelSlots = 10000;

// Slot type ids besides the fruit kinds (0 up to the fruit table's rows less one).
inline constexpr int32_t kBoardSlot = -1;  // the board ("Prefab/Food_0")
inline constexpr int32_t kIronSlot = -2;   // the iron plate ("Prefab/Food_Iron"), an id of our own
inline constexpr int32_t kObstacleSlot = kBoardSlot;

// Whether a slot of type id `typeId` has something to play, with `fruitKinds` rows in the fruit
// table; else what is wrong with it, for a message that starts with the id.
bool SlotTypeKnown(int32_t typeId, size_t fruitKinds);
std::string SlotTypeProblem(int32_t typeId, size_t fruitKinds);

// Errors make the content unusable; warnings name data the game reads past (an entry's parts
// after the second) without refusing it.
struct ContentProblems {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  void Append(ContentProblems other);
};

// The level and fruit tables: present, of the tables' shape, every level row with the fields the
// game reads ("LevelLength" of 1 or more, "FruitTypesNew"), every entry "T:N" with T an obstacle
// (-1) or a kind of the fruit table (0 to its rows less one), and every level 19 to 10,000 slots
// long; every fruit row with all its columns, its Type its row, its FruitID its row + 1, a name
// and a model of its own (the model names files: lower-case letters, digits and '_'), colours
// in 0..1 and a squish pitch the generator can make.
ContentProblems CheckLevelTables(engine::Resources& resources);

// The levels past the table (from `first`, the table's rows + 1) that the rule makes, checked as
// the table's rows are: all of them up to level 1,000, then a spread up to 2^31 - 1 (each power of
// two, its neighbours, the largest), or only the first `count` of those. CheckLevelTables checks
// the first 48 (start-up stays quick); CheckMadeLevelsOf, for the tables of a package, all of them
// (the package tool and --check-content).
inline constexpr int32_t kMadeLevelsCheckedInFull = 1000;
inline constexpr size_t kMadeLevelsCheckedAtStart = 48;
std::vector<int32_t> MadeLevelsChecked(int32_t first);
ContentProblems CheckMadeLevels(int32_t first, int32_t fruitKinds, size_t count = static_cast<size_t>(-1));
ContentProblems CheckMadeLevelsOf(engine::Resources& resources);

// The fruit table's rows, or none when it cannot be read (CheckLevelTables says why).
std::vector<Entity_FruitValue::Param> ReadFruitKinds(engine::Resources& resources);

// Whether the package carries a level table at all (kestrum-pack checks tables only then, unless
// a scene runs the game).
bool HasLevelTable(engine::Resources& resources);

// The templates the game loads by path with what each needs: the knife (Player, BoxCollider,
// tag "Player"), the knife models (a mesh to show), the obstacle and the finish object (their
// component and a trigger collider beside it), the juice effect.
ContentProblems CheckGameTemplates(engine::Resources& resources);

// The tables and the templates.
ContentProblems CheckGameContent(engine::Resources& resources);

// What the track generator and the controllers find in the scene: active fruit templates
// "Food_1" to "Food_5" (Enemy on the root, pieces with EnemyCollision, a rigid body and a trigger),
// the track parent tagged "FoodObjPool" and the knife anchor tagged "Player".
ContentProblems CheckGameScene(engine::Resources& resources, std::string_view scene);

// Whether a scene starts the game (it holds the world driver), and so needs the game's content.
bool SceneRunsGame(engine::Resources& resources, std::string_view scene);

}  // namespace game
