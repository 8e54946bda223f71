#include "tools/pack/tables_step.h"

#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "game/level/level_tables_check.h"
#include "tools/pack/pack.h"

namespace pack {

void AddTablesStep() {
  for (const PackStep& step : Steps())
    if (step.name == "level tables") return;
  PackStep step;
  step.name = "level tables";
  step.check = [](const PackOptions& options, std::vector<std::string>& errors) {
    std::string error;
    auto folder = engine::Package::Open(options.assets, &error);
    if (!folder) {
      errors.push_back(error);
      return false;
    }
    engine::Resources resources(std::move(folder));
    if (!game::HasLevelTable(resources)) return true;  // a package without the game's tables
    for (std::string& e : game::CheckLevelTables(resources)) errors.push_back(std::move(e));
    return errors.empty();
  };
  Steps().push_back(std::move(step));
}

}  // namespace pack
