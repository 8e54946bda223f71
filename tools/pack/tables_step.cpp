/*
 * Registers two checks in the pack tool's step list, one for level tables and one for game scenes
 * and templates. Each opens the asset folder as a package, wraps it in a resources view, and
 * passes what it finds to a shared reporter that prints warnings and hands errors back to the
 * caller.
 */
#include "tools/pack/tables_step.h"

#include <cstdio>
#include <functional>

#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "game/level/level_tables_check.h"
#include "tools/pack/pack.h"

namespace pack {
namespace {

constexpr std::string_view kScenes = "scenes/";
constexpr std::string_view kSceneSuffix = ".scene.json";

// The scenes of the asset folder that run the game, by name.
std::vector<std::string> GameScenes(engine::Resources& resources) {
  std::vector<std::string> scenes;
  for (const std::string& entry : resources.package()->List(std::string(kScenes))) {
    // The size test keeps the subtraction from wrapping and drops empty names: prefix and suffix
    // take 7 + 11 = 18 characters, so "scenes/a.scene.json" (19) yields "a".
    if (entry.size() <= kScenes.size() + kSceneSuffix.size() ||
        entry.compare(entry.size() - kSceneSuffix.size(), kSceneSuffix.size(), kSceneSuffix) != 0)
      continue;
    std::string name = entry.substr(kScenes.size(), entry.size() - kScenes.size() - kSceneSuffix.size());
    if (game::SceneRunsGame(resources, name)) scenes.push_back(std::move(name));
  }
  return scenes;
}

// Warnings alone never fail a step. The result reflects the whole list, so errors already in it on
// entry also give false.
bool Report(game::ContentProblems problems, std::vector<std::string>& errors) {
  for (const std::string& w : problems.warnings) std::fprintf(stderr, "kestrum-pack: warning: %s\n", w.c_str());
  for (std::string& e : problems.errors) errors.push_back(std::move(e));
  return errors.empty();
}

// The step's check over a resources view of the asset folder.
bool CheckWith(const PackOptions& options, std::vector<std::string>& errors,
               const std::function<bool(engine::Resources&)>& check) {
  std::string error;
  auto folder = engine::Package::Open(options.assets, &error);
  if (!folder) {
    errors.push_back(error);
    return false;
  }
  // The view lives only for this call, so a check must not keep references into it.
  engine::Resources resources(std::move(folder));
  return check(resources);
}

}  // namespace

void AddTablesStep() {
  // Looking for the first step's name is enough, as both steps are added together.
  for (const PackStep& step : Steps())
    if (step.name == "level tables") return;
  PackStep tables;
  tables.name = "level tables";
  tables.check = [](const PackOptions& options, std::vector<std::string>& errors) {
    return CheckWith(options, errors, [&](engine::Resources& resources) {
      // A package without the game's scenes or tables (a test's, a tool's) needs no tables.
      if (!game::HasLevelTable(resources) && GameScenes(resources).empty()) return true;
      game::ContentProblems problems = game::CheckLevelTables(resources);
      // Made levels are checked only when the tables have no errors; warnings do not prevent it.
      if (problems.errors.empty()) problems.Append(game::CheckMadeLevelsOf(resources));
      return Report(std::move(problems), errors);
    });
  };
  Steps().push_back(std::move(tables));

  PackStep content;
  content.name = "game content";
  content.check = [](const PackOptions& options, std::vector<std::string>& errors) {
    return CheckWith(options, errors, [&](engine::Resources& resources) {
      const std::vector<std::string> scenes = GameScenes(resources);
      if (scenes.empty()) return true;
      game::ContentProblems problems = game::CheckGameTemplates(resources);
      // Template errors do not stop the scene checks, so one run reports both.
      for (const std::string& scene : scenes) problems.Append(game::CheckGameScene(resources, scene));
      return Report(std::move(problems), errors);
    });
  };
  Steps().push_back(std::move(content));
}

}  // namespace pack
