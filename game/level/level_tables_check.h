#pragma once
// Checks of the game's content, made where the content enters: by kestrum-pack on the source
// folder, by `kestrum --check-content`, and by the game at start-up, so broken content stops the
// game before it starts instead of giving a level that never ends. Each problem is one message
// naming the file, and the row and field, or the object, at fault.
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

// Errors make the content unusable; warnings name data the game reads past (an entry's parts
// after the second) without refusing it.
struct ContentProblems {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  void Append(ContentProblems other);
};

// The level and fruit tables: present, of the tables' shape, every level row with the fields the
// game reads ("LevelLength" of 1 or more, "FruitTypesNew"), every entry "T:N" with T >= -1, and
// every level 19 to 10,000 slots long.
ContentProblems CheckLevelTables(engine::Resources& resources);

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
