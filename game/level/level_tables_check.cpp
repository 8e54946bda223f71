/*
 * Checks the game's content before it is played and gathers readable messages in a
 * ContentProblems, so one run can report many faults. The fruit table is read first, because its
 * row count decides which type ids the level rows may use. Rows from the level table and rows made
 * by LevelRule pass through the same CheckLevelRow, so both obey one set of limits. Templates are
 * checked on their JSON tree for the components, tag, trigger and type the game relies on.
 * CheckGameContent joins the table and template checks; CheckMadeLevelsOf walks the longer list of
 * made levels.
 */
#include "game/level/level_tables_check.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <span>
#include <thread>
#include <typeindex>

#include "engine/assets/resources.h"
#include "engine/log/alloc_role.h"
#include "engine/serial/config_asset.h"
#include "engine/serial/template.h"
#include "game/actors/knife_catalogue.h"
#include "game/core/load_path_manager.h"
#include "game/level/entity_fruit_value.h"
#include "game/level/entity_level.h"
#include "game/level/content_json.h"
#include "game/actors/enemy_type.h"
#include "game/level/level_config_controller.h"
#include "game/level/level_rule.h"

namespace game {
namespace {

// Differs from 0 on purpose: 0 means a fruit table that was read but has no rows, so each fruit id
// is refused, while this value lets any id from 0 up pass.
constexpr size_t kUnknownFruitKinds = static_cast<size_t>(-1);

// The result appears in messages and is also the name HasLevelTable looks up in the package, so a
// change here affects both.
std::string FileOf(std::string_view path) {
  return "resources/" + std::string(path) + ".json";
}

// The config asset at `path`, and its data read as Table; nulls with a message in `errors` when
// it is missing or does not fit.
template <class Table>
std::pair<std::shared_ptr<engine::ConfigAsset>, std::shared_ptr<const Table>> ReadTable(
    engine::Resources& resources, std::string_view path, std::vector<std::string>& errors) {
  const std::string file = FileOf(path);
  try {
    // A null result is reported as a missing file, a LoadError as one that could not be read or
    // did not fit. Callers get the asset beside the table because its raw JSON still shows which
    // fields were written.
    auto asset = std::static_pointer_cast<engine::ConfigAsset>(
        resources.LoadOrThrow(path, std::type_index(typeid(engine::ConfigAsset))));
    if (!asset) {
      errors.push_back(file + ": missing (the game loads its table from \"" + std::string(path) + "\")");
      return {};
    }
    return {asset, asset->As<Table>()};
  } catch (const engine::LoadError& e) {
    const std::string what = e.what();
    // The file name is put in front only when the loader's message lacks it, so it is not said
    // twice.
    errors.push_back(what.find(file) == std::string::npos ? file + ": " + what : what);
    return {};
  }
}

// The fields of a level row the game reads; the others ("ObstacleCount", "FruitTypes", even
// "Level") are carried and may be absent.
constexpr std::string_view kReadFields[] = {"LevelLength", "FruitTypesNew"};

// Takes the row twice: `p` holds the values, `rowJson` shows which fields were written. A missing
// field would otherwise look like one that holds its default value. Speed may be absent and is
// checked only when written.
void CheckLevelRow(const std::string& file, size_t row, const nlohmann::json& rowJson,
                   const Entity_Level::Param& p, size_t fruitKinds, ContentProblems& out) {
  std::string where = file + ": row " + std::to_string(row);
  if (rowJson.is_object() && rowJson.contains("Level")) where += " (Level " + std::to_string(p.Level) + ")";
  for (std::string_view field : kReadFields)
    if (!rowJson.is_object() || !rowJson.contains(field))
      out.errors.push_back(where + ": \"" + std::string(field) + "\" is missing (the game reads it)");
  // LevelModule::AddScore divides by the target, and IsWin would hold at once with a target of 0.
  if (rowJson.is_object() && rowJson.contains("LevelLength") && p.LevelLength <= 0)
    out.errors.push_back(where + ", LevelLength " + std::to_string(p.LevelLength) +
                         ": the target score must be 1 or more");
  // Written as a negated range so that a NaN, which fails every comparison, is refused too.
  if (rowJson.is_object() && rowJson.contains("Speed") && !(p.Speed > 0.0f && p.Speed <= 100.0f))
    out.errors.push_back(where + ", Speed " + std::to_string(p.Speed) + ": must be above 0 and at most 100 units/s");
  // Wider than the entries' counts, so that adding several huge counts does not overflow before
  // the limit is tested.
  long long slots = 0;
  // Turns false once an entry is faulty. The sum of slots is then not meaningful, and the check
  // for too few slots after the loop is skipped rather than adding a misleading second message.
  bool entriesOk = rowJson.is_object() && rowJson.contains("FruitTypesNew");  // else said above
  for (size_t i = 0; i < p.FruitTypesNew.size(); ++i) {
    const std::string& text = p.FruitTypesNew[i];
    const std::string entry = where + ", FruitTypesNew[" + std::to_string(i) + "] \"" + text + "\": ";
    LevelConfigController::Entry e;
    std::string why;
    if (!LevelConfigController::ParseEntry(text, e, &why)) {
      out.errors.push_back(entry + why);
      entriesOk = false;
      continue;
    }
    // Only a warning: the first two parts are still used, so the entry goes on through the checks
    // below.
    if (e.parts > 2)
      out.warnings.push_back(entry + "parts after the second are ignored (" + std::to_string(e.parts) +
                             " parts)");
    if (!SlotTypeKnown(e.typeId, fruitKinds)) {
      out.errors.push_back(entry + "type id " + std::to_string(e.typeId) + " " + SlotTypeProblem(e.typeId, fruitKinds));
      entriesOk = false;
      continue;
    }
    // The sum never falls, so it crosses the limit at most once and only the entry that crosses it
    // is reported. Later entries still have their form and type id checked.
    const long long before = slots;
    if (e.count > 0) slots += e.count;
    if (before <= kMaxLevelSlots && slots > kMaxLevelSlots) {
      out.errors.push_back(entry + "makes the level " + std::to_string(slots) + " slots long, more than " +
                           std::to_string(kMaxLevelSlots));
      entriesOk = false;
    }
  }
  if (entriesOk && slots < kMinLevelSlots)
    out.errors.push_back(where + ": " + std::to_string(slots) + " slots; a level needs at least " +
                         std::to_string(kMinLevelSlots));
}

// The fruit table's columns, all read by the game or its generators.
constexpr std::string_view kFruitFields[] = {"Type",       "FruitName",  "FruitID",    "Score",      "Model",
                                             "SkinColor",  "FleshColor", "JuiceColor", "SquishPitch"};

// Compares character ranges directly, so the result does not depend on the locale: "kiwi_2"
// passes, while "Kiwi", "kiwi-2" and an empty name do not.
bool ModelNameOk(const std::string& model) {
  if (model.empty() || model.size() > 32) return false;
  for (char c : model)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void CheckFruitTable(const std::string& file, const nlohmann::json& data, const Entity_FruitValue& table,
                     ContentProblems& out) {
  if (table.param.empty()) out.errors.push_back(file + ": the fruit table has no rows (a level needs a kind)");
  // When the data is not an object, `rows` is the end iterator, and the tests in `written` below
  // stop before it is dereferenced.
  const auto rows = data.is_object() ? data.find("param") : data.end();
  for (size_t row = 0; row < table.param.size(); ++row) {
    const Entity_FruitValue::Param& p = table.param[row];
    const std::string where = file + ": row " + std::to_string(row) + " (" + p.FruitName + ")";
    // Guards the indexing below: a const JSON array must not be read past its end. A row that is
    // not written as an object gets a message for each required field.
    const bool written = rows != data.end() && rows->is_array() && row < rows->size() && (*rows)[row].is_object();
    for (std::string_view field : kFruitFields)
      if (!written || !(*rows)[row].contains(field))
        out.errors.push_back(where + ": \"" + std::string(field) + "\" is missing");
    // LevelModule::Init numbers its templates by row and a slot's type id picks one by that
    // number, so the row order is part of the content. Row 3 must have Type 3 and FruitID 4.
    if (p.Type != static_cast<int32_t>(row))
      out.errors.push_back(where + ", Type " + std::to_string(p.Type) + ": must be " + std::to_string(row) +
                           ", its row (slots of type id " + std::to_string(row) + " play this kind)");
    if (p.FruitID != static_cast<int32_t>(row) + 1)
      out.errors.push_back(where + ", FruitID " + std::to_string(p.FruitID) + ": must be " +
                           std::to_string(row + 1) + ", its row + 1 (the kind's EnemyType value)");
    if (p.FruitName.empty()) out.errors.push_back(where + ": \"FruitName\" is empty");
    // The kinds EnemyType names keep the names it gives them: templates write those names.
    for (const auto& e : engine::EnumTraits<EnemyType>::Entries())
      if (static_cast<int32_t>(e.value) == p.FruitID && e.name != p.FruitName)
        out.errors.push_back(where + ", FruitID " + std::to_string(p.FruitID) + ": is \"" + std::string(e.name) +
                             "\", not \"" + p.FruitName + "\"");
    if (!ModelNameOk(p.Model))
      out.errors.push_back(where + ", Model \"" + p.Model +
                           "\": must be 1 to 32 lower-case letters, digits or '_' (it names the kind's files)");
    // Looks only at earlier rows, so each pair that shares a name is reported once, on the later
    // row. If rows 0, 1 and 2 share one, row 1 names row 0, and row 2 names both others.
    for (size_t other = 0; other < row; ++other) {
      if (table.param[other].FruitName == p.FruitName)
        out.errors.push_back(where + ": FruitName \"" + p.FruitName + "\" is row " + std::to_string(other) + "'s too");
      if (table.param[other].Model == p.Model)
        out.errors.push_back(where + ": Model \"" + p.Model + "\" is row " + std::to_string(other) + "'s too");
    }
    const std::pair<const char*, const glm::vec4*> colours[] = {
        {"SkinColor", &p.SkinColor}, {"FleshColor", &p.FleshColor}, {"JuiceColor", &p.JuiceColor}};
    // One message per colour is enough, hence the break at its first bad component. The negated
    // range refuses NaN as well, as does the pitch check below.
    for (const auto& [name, c] : colours)
      for (int i = 0; i < 4; ++i)
        if (!((*c)[i] >= 0.0f && (*c)[i] <= 1.0f)) {
          out.errors.push_back(where + ", " + name + ": each component must be 0 to 1");
          break;
        }
    if (!(p.SquishPitch >= 40.0f && p.SquishPitch <= 4000.0f))
      out.errors.push_back(where + ", SquishPitch " + std::to_string(p.SquishPitch) + ": must be 40 to 4000 Hz");
  }
}

// What a template loaded by path needs so the game can use it.
struct TemplateNeeds {
  // Owned, because callers build paths by joining strings. The views below must point at text that
  // outlives the check, such as string literals.
  std::string path;
  // When `rootType` is set, the first name here is the component whose "Type" is compared, so its
  // position matters.
  std::vector<std::string_view> rootComponents;  // each on the root
  std::string_view rootTag;                      // the root's tag, when one is needed
  bool rootTrigger = false;                      // a trigger collider on the root
  std::string_view treeComponent;                // somewhere in the tree, when one is needed
  std::string_view why;                          // what the game does with it, for the message
  std::string_view rootType = {};                // the "Type" its root's first component must have
};

// Stops early only when there is no tree to look at. After that each need is tested independently,
// so a template with several faults gets a message for each.
void CheckTemplate(engine::Resources& resources, const TemplateNeeds& needs, std::vector<std::string>& errors) {
  const std::string file = "resources/" + needs.path + ".prefab.json";
  std::shared_ptr<engine::Template> tree;
  try {
    tree = resources.CheckedTemplate(needs.path);
  } catch (const engine::LoadError& e) {
    errors.push_back(e.what());
    return;
  }
  if (!tree) {
    errors.push_back(file + ": missing (the game loads \"" + needs.path + "\" as " + std::string(needs.why) + ")");
    return;
  }
  // A reference into `tree`, which stays alive to the end of the function and keeps it valid.
  const nlohmann::json& root = tree->root;
  const std::string object = file + ": object \"" + content_json::NameOf(root) + "\"";
  for (std::string_view kind : needs.rootComponents)
    if (!content_json::HasComponent(root, kind))
      errors.push_back(object + ": the root has no " + std::string(kind) + " (" + std::string(needs.why) + ")");
  if (!needs.rootTag.empty() && root.value("tag", std::string()) != needs.rootTag)
    errors.push_back(object + ": the root is not tagged \"" + std::string(needs.rootTag) +
                     "\" (the track objects know the knife by that tag)");
  if (needs.rootTrigger && !content_json::HasTriggerCollider(root))
    errors.push_back(object + ": the root has no trigger collider (BoxCollider or MeshCollider with " +
                     "\"isTrigger\": true), so the knife would never reach it");
  // LevelModule::Recycleobstacle picks the queue by this value. A board template marked "Iron"
  // would be queued with the iron plates and come back in an iron slot.
  if (!needs.rootType.empty() && !needs.rootComponents.empty()) {
    std::string type;
    if (const nlohmann::json* list = content_json::Components(root))
      for (const nlohmann::json& c : *list)
        if (c.is_object() && c.value("type", std::string()) == needs.rootComponents.front() && c.contains("Type") &&
            c["Type"].is_string())
          type = c["Type"].get<std::string>();
    // `type` stays empty when the component has no "Type" text, so an absent value is reported
    // like a wrong one.
    if (type != needs.rootType)
      errors.push_back(object + ": its " + std::string(needs.rootComponents.front()) + " has \"Type\" \"" + type +
                       "\", not \"" + std::string(needs.rootType) + "\" (its reuse queue is chosen by it)");
  }
  if (!needs.treeComponent.empty() && !content_json::TreeHasComponent(root, needs.treeComponent))
    errors.push_back(object + ": no " + std::string(needs.treeComponent) + " in the tree (" +
                     std::string(needs.why) + ")");
}

}  // namespace

// Takes its argument by value, so the strings can be moved out of it. The added messages follow
// those already here, which keeps them in the order of the checks.
void ContentProblems::Append(ContentProblems other) {
  for (std::string& e : other.errors) errors.push_back(std::move(e));
  for (std::string& w : other.warnings) warnings.push_back(std::move(w));
}

ContentProblems CheckLevelTables(engine::Resources& resources) {
  ContentProblems out;
  // The fruit table first: the level rows' type ids are its rows (when it cannot be read, its
  // message says so and any fruit id passes here).
  size_t fruitKinds = kUnknownFruitKinds;
  {
    auto [fruitAsset, fruit] =
        ReadTable<Entity_FruitValue>(resources, LoadPathManager::Entity_FruitValue, out.errors);
    // When the read failed, `fruitKinds` keeps its unknown value and the level rows are still
    // checked for everything else.
    if (fruit) {
      CheckFruitTable(FileOf(LoadPathManager::Entity_FruitValue), fruitAsset->data, *fruit, out);
      fruitKinds = fruit->param.size();
    }
  }
  const std::string levelFile = FileOf(LoadPathManager::Entity_Level);
  auto [asset, levels] = ReadTable<Entity_Level>(resources, LoadPathManager::Entity_Level, out.errors);
  if (levels) {
    if (levels->param.empty()) out.errors.push_back(levelFile + ": the level table has no rows");
    // The rows as written, to tell a field that is absent from one that reads as 0.
    const nlohmann::json& data = asset->data;
    const auto rows = data.is_object() ? data.find("param") : data.end();
    for (size_t row = 0; row < levels->param.size(); ++row) {
      const bool written = rows != data.end() && rows->is_array() && row < rows->size();
      // A row with no written counterpart is passed as a null JSON value, which CheckLevelRow
      // reports as lacking both fields it requires.
      CheckLevelRow(levelFile, row, written ? (*rows)[row] : nlohmann::json(), levels->param[row], fruitKinds,
                    out);
    }
    // The rule's first levels here; all of them (a thousand and more, tens of milliseconds) in
    // CheckMadeLevelsOf, which the package tool and --check-content run.
    if (!levels->param.empty() && fruitKinds != kUnknownFruitKinds && fruitKinds > 0)
      out.Append(CheckMadeLevels(static_cast<int32_t>(levels->param.size()) + 1, static_cast<int32_t>(fruitKinds),
                                 kMadeLevelsCheckedAtStart));
  }
  return out;
}

// The list starts with the lowest levels, so a caller that cuts it to a count keeps those nearest
// the end of the table.
std::vector<int32_t> MadeLevelsChecked(int32_t first) {
  std::vector<int32_t> levels;
  for (int32_t level = std::max(first, 1); level <= kMadeLevelsCheckedInFull; ++level) levels.push_back(level);
  // Then a spread up to the largest stored number: every 2^k, its neighbours, and the last.
  for (int bit = 10; bit < 31; ++bit) {
    // The shift reaches 2^30 at most, which fits 32 bits. Bit 10 gives 1023, 1024 and 1031; the
    // test below drops those already covered by the full walk or lying before `first`.
    const int32_t at = static_cast<int32_t>(int64_t{1} << bit);
    for (int32_t level : {at - 1, at, at + 7})
      if (level > kMadeLevelsCheckedInFull && level >= first) levels.push_back(level);
  }
  // Added whatever `first` is, so an uncut list ends at the largest level number, where arithmetic
  // in the rule is most likely to overflow.
  levels.push_back(std::numeric_limits<int32_t>::max() - 1);
  levels.push_back(std::numeric_limits<int32_t>::max());
  return levels;
}

ContentProblems CheckMadeLevelsOf(engine::Resources& resources) {
  std::vector<std::string> ignored;  // CheckLevelTables names a table that cannot be read
  auto [levelAsset, levels] = ReadTable<Entity_Level>(resources, LoadPathManager::Entity_Level, ignored);
  // Made levels begin right after the table: with 12 rows the first one checked is level 13.
  // Without rows or kinds there is nothing to make levels from, and the result is empty.
  const std::vector<Entity_FruitValue::Param> kinds = ReadFruitKinds(resources);
  if (!levels || levels->param.empty() || kinds.empty()) return {};
  return CheckMadeLevels(static_cast<int32_t>(levels->param.size()) + 1, static_cast<int32_t>(kinds.size()));
}

namespace {

ContentProblems CheckMadeLevelList(std::span<const int32_t> levels, int32_t fruitKinds) {
  ContentProblems out;
  for (int32_t level : levels) {
    ContentProblems one;
    const Entity_Level::Param p = LevelRule::Make(level, fruitKinds);
    // Gives CheckLevelRow the written form it expects, with the fields whose presence it tests.
    // "Level" is left out, so the level number is added to each message below.
    nlohmann::json written = {{"LevelLength", p.LevelLength}, {"FruitTypesNew", p.FruitTypesNew}, {"Speed", p.Speed}};
    CheckLevelRow("the level rule", static_cast<size_t>(level - 1), written, p, static_cast<size_t>(fruitKinds), one);
    for (std::string& e : one.errors) out.errors.push_back(e + " (level " + std::to_string(level) + ", made by the rule)");
    if (!one.errors.empty()) break;  // one level says what is wrong with the rule
  }
  return out;
}

// Below this many levels a thread of its own costs more than it saves.
constexpr size_t kMadeLevelsSplitFrom = 16;

}  // namespace

// Making the levels is most of the start-up checks' arithmetic and depends on nothing else: the
// later half is made on a thread beside the earlier. Each half stops at its first faulty level,
// so the earlier half's fault, when it has one, is the one a single walk would have met first.
ContentProblems CheckMadeLevels(int32_t first, int32_t fruitKinds, size_t count) {
  // The spans below only view this vector, so it must outlive the second thread; each way out of
  // the threaded branch joins first.
  std::vector<int32_t> checked = MadeLevelsChecked(first);
  if (checked.size() > count) checked.resize(count);
  const std::span<const int32_t> all(checked);
#ifndef __EMSCRIPTEN__
  // hardware_concurrency may return 0 when the number is unknown; the single walk at the end is
  // then used.
  if (all.size() >= kMadeLevelsSplitFrom && std::thread::hardware_concurrency() > 1) {
    // With an odd count the later half gets the extra level: 17 levels split into 8 and 9.
    const size_t half = all.size() / 2;
    ContentProblems later;
    // An exception that leaves a thread's function ends the program, so it is caught there and
    // carried back to the caller's thread here.
    std::exception_ptr failed;
    std::thread beside([&] {
      engine::alloc_role::MarkAheadWork();  // start-up's own checking, done beside its thread
      try {
        later = CheckMadeLevelList(all.subspan(half), fruitKinds);
      } catch (...) {
        failed = std::current_exception();
      }
    });
    ContentProblems earlier;
    try {
      earlier = CheckMadeLevelList(all.first(half), fruitKinds);
    } catch (...) {
      // Destroying a thread that is still joinable ends the program, and this one writes to locals
      // of this function, so it is joined before the exception travels on.
      beside.join();
      throw;
    }
    // `later` and `failed` may be read only after this join, since the other thread writes them.
    beside.join();
    // Comes before the rethrow, because a single walk would have stopped at this fault and never
    // reached the later half. When it is empty, `earlier` holds nothing to lose, as
    // CheckMadeLevelList carries over errors only.
    if (!earlier.errors.empty()) return earlier;
    if (failed) std::rethrow_exception(failed);
    return later;
  }
#endif
  return CheckMadeLevelList(all, fruitKinds);
}

// Gives an empty list when the table cannot be read and drops the message, so a caller that needs
// the reason must run CheckLevelTables.
std::vector<Entity_FruitValue::Param> ReadFruitKinds(engine::Resources& resources) {
  std::vector<std::string> ignored;
  auto [asset, fruit] = ReadTable<Entity_FruitValue>(resources, LoadPathManager::Entity_FruitValue, ignored);
  return fruit ? fruit->param : std::vector<Entity_FruitValue::Param>{};
}

bool SlotTypeKnown(int32_t typeId, size_t fruitKinds) {
  // The sign is tested before the cast, since a negative id would turn into a huge unsigned
  // number. With 5 kinds, ids -2 to 4 pass and 5 does not.
  return typeId == kBoardSlot || typeId == kIronSlot ||
         (typeId >= 0 && (fruitKinds == kUnknownFruitKinds || static_cast<size_t>(typeId) < fruitKinds));
}

std::string SlotTypeProblem(int32_t typeId, size_t fruitKinds) {
  // No kinds is worded separately because 0 - 1 would wrap round to a huge number.
  const std::string kinds =
      fruitKinds == 0 ? std::string("the fruit table has no kinds")
                      : "the fruit table has kinds 0 to " + std::to_string(fruitKinds - 1);
  // Meant for ids SlotTypeKnown has refused: one from 0 up is beyond the table's last kind, and
  // one below -2 is no slot type at all.
  if (typeId >= 0) return "has no fruit kind (" + kinds + "; -1 is a board, -2 an iron plate)";
  return "is no slot type (-1 is a board, -2 an iron plate, 0 and up a fruit kind: " + kinds + ")";
}

// Tells only that the file exists, not that it can be read or fits. No package counts as no table.
bool HasLevelTable(engine::Resources& resources) {
  engine::Package* package = resources.package();
  return package && package->Exists(FileOf(LoadPathManager::Entity_Level));
}

ContentProblems CheckGameContent(engine::Resources& resources) {
  // Faults in the tables do not stop the template checks; both sets of messages come back
  // together, tables first.
  ContentProblems out = CheckLevelTables(resources);
  out.Append(CheckGameTemplates(resources));
  return out;
}

ContentProblems CheckGameTemplates(engine::Resources& resources) {
  ContentProblems out;
  const std::string knife(LoadPathManager::Knife);
  // The values follow the order of TemplateNeeds' fields. Only the board and the iron plate give
  // the last one: they share the EnemyObstacle component and differ by its "Type". The track
  // objects carry the trigger, the knife only a collider and its tag.
  const TemplateNeeds templates[] = {
      {std::string(LoadPathManager::Player), {"Player", "BoxCollider"}, "Player", false, {},
       "the knife"},
      {std::string(LoadPathManager::FoodObj) + "0", {"EnemyObstacle"}, {}, true, {}, "the board", "Board"},
      {std::string(LoadPathManager::IronObj), {"EnemyObstacle"}, {}, true, {}, "the iron plate (slot type -2)", "Iron"},
      {std::string(LoadPathManager::FinishEnemy), {"FinishEnemy"}, {}, true, {},
       "the finish object that ends the level"},
      {std::string(LoadPathManager::KnifParticle), {"ParticleBase"}, {}, false, {}, "the juice effect"},
  };
  for (const TemplateNeeds& needs : templates) CheckTemplate(resources, needs, out.errors);
  // Every knife the player can earn (the game starts with model "1"; keys S and A show "1" and "2").
  for (const KnifeInfo& k : KnifeCatalogue::All())
    CheckTemplate(resources, {knife + std::string(k.model), {}, {}, false, "MeshRenderer", "the knife's visible blade"},
                  out.errors);
  return out;
}

}  // namespace game
