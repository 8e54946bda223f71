// The game binary plays the shipped levels headless from start to finish, and the package tool and
// the game refuse broken level tables before anything starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace testing_support;

// A copy of the shipped assets, with the level table replaced when one is given.
fs::path Assets(const fs::path& dir, const std::string& levelTable = "") {
  const fs::path assets = dir / "assets";
  fs::create_directories(assets);
  // Without an overwrite option the copy throws on files that already exist, so a folder can take
  // only one copy.
  fs::copy(fs::path(KESTRUM_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  if (!levelTable.empty())
    std::ofstream(assets / "resources/ConfigAsset/LevelValue.json", std::ios::trunc) << levelTable;
  return assets;
}

std::string Game(const fs::path& package, const fs::path& data, const std::string& args) {
  // The parts are joined without quoting, so a path with a space in it would split into two
  // arguments.
  return std::string(KESTRUM_BIN) + " --headless --package " + package.string() + " --data-dir " +
         data.string() + " " + args;
}

TEST(Play, AutoplayFinishesThreeLevelsWithScoringHitsAndAdvancesTheStoredLevel) {
  const fs::path dir = testing_support::TempDir();
  const fs::path package = dir / "kestrum.pkg";
  const CommandResult pack = PackAssets(KESTRUM_PACK, Assets(dir), package);
  ASSERT_EQ(pack.status, 0) << pack.output;
  // The pack step itself must report the table check, since a good table would pack just as well
  // without one.
  EXPECT_NE(pack.output.find("checked level tables"), std::string::npos) << pack.output;

  const fs::path data = dir / "data";
  // Both runs share one data folder, so the second goes on from the stored level: the first plays
  // 1 to 3 and stores 4, the second plays 4 to 6 and stores 7.
  for (int run = 0; run < 2; ++run) {
    const fs::path report = dir / ("r" + std::to_string(run) + ".json");
    const CommandResult r = RunCommand(Game(package, data, "--autoplay --levels 3 --report " + report.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json json = ReadJson(report);
    EXPECT_EQ(json["exit_reason"], "levels");
    EXPECT_EQ(json["levels_completed"], 3);
    EXPECT_EQ(json["final_level"], 4 + 3 * run);
    EXPECT_GT(json["score_events"].get<int>(), 100);
    EXPECT_EQ(json["errors"], 0);
    // The stored level must agree with the report, as the next run starts from the stored one.
    EXPECT_EQ(ReadJson(data / "prefs.json")["CurLevel"], 4 + 3 * run);
  }
}

TEST(Play, ABrokenTableStopsThePackageToolTheCheckAndTheStartWithFileRowAndEntry) {
  const fs::path dir = testing_support::TempDir();
  // An entry that does not parse, and one whose type id has no fruit kind behind it (the
  // track would play it as the last kind).
  const std::pair<std::string, std::string> broken[] = {
      {"\"0:10\", \"2x5\", \"1:10\"", "resources/ConfigAsset/LevelValue.json: row 1 (Level 2), FruitTypesNew[1] \"2x5\""},
      {"\"0:10\", \"9:5\", \"1:10\"",
       "resources/ConfigAsset/LevelValue.json: row 1 (Level 2), FruitTypesNew[1] \"9:5\": type id 9 has no fruit kind"},
  };
  for (const auto& [entries, where] : broken) {
    SCOPED_TRACE(entries);
    // The entries hold quotes and colons, which do not suit a folder name, so their hash names the
    // folder.
    const fs::path caseDir = dir / std::to_string(std::hash<std::string>()(entries));
    fs::create_directories(caseDir);
    // Row 0 is sound and the broken entry is the second of row 1, so the message has to count rows
    // and entries from zero and still give the row's own Level, 2.
    const std::string table = R"({"param": [{"Level": 1, "LevelLength": 10, "FruitTypesNew": ["0:20"]},)"
                              R"( {"Level": 2, "LevelLength": 10, "FruitTypesNew": [)" + entries + "]}]}";
    const fs::path assets = Assets(caseDir, table);
    const CommandResult pack = PackAssets(KESTRUM_PACK, assets, caseDir / "p.zip");
    EXPECT_EQ(pack.status, 1) << pack.output;
    EXPECT_NE(pack.output.find(where), std::string::npos) << pack.output;
    // A refused package must leave no file behind that could be taken for a good one.
    EXPECT_FALSE(fs::exists(caseDir / "p.zip"));

    // The game is pointed at the source folder, past the tool that has just refused it, so its own
    // checks have to find the entry.
    const CommandResult check = RunCommand(Game(assets, caseDir / "data", "--check-content"));
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(check.output.find(where), std::string::npos) << check.output;

    const CommandResult start =
        RunCommand(Game(assets, caseDir / "data", "--autoplay --levels 1 --report " + (caseDir / "r.json").string()));
    EXPECT_EQ(start.status, 1) << start.output;
    EXPECT_NE(start.output.find("cannot start: " + where), std::string::npos) << start.output;
    // A failed start still writes its report. Zero frames, and no prefs file below, show that it
    // stopped before any play.
    const nlohmann::json report = ReadJson(caseDir / "r.json");
    EXPECT_EQ(report["exit_reason"], "error");
    EXPECT_EQ(report["frames"], 0);
    EXPECT_FALSE(fs::exists(caseDir / "data/prefs.json"));
  }

  // The check reads a package: the shipped sources packed pass it.
  const fs::path good = dir / "good.zip";
  // The same check has to accept good content, or a check that refused everything would pass the
  // cases above.
  ASSERT_EQ(PackAssets(KESTRUM_PACK, Assets(dir / "good"), good).status, 0);
  const CommandResult goodCheck = RunCommand(Game(good, dir / "data", "--check-content"));
  EXPECT_EQ(goodCheck.status, 0) << goodCheck.output;
  EXPECT_NE(goodCheck.output.find("is valid"), std::string::npos) << goodCheck.output;
}

// The check reads the bundles the way the game does: a source folder is no package, and a package
// scrambled with another key is named as such.
TEST(Play, TheCheckReadsThePackagesBundles) {
  const fs::path dir = testing_support::TempDir();
  const fs::path assets = Assets(dir);
  // The tables here are the shipped ones, so the missing bundle list is what this run must name;
  // packing is what adds it.
  const CommandResult source = RunCommand(Game(assets, dir / "data", "--check-content"));
  EXPECT_EQ(source.status, 1) << source.output;
  EXPECT_NE(source.output.find("assets/AssetBundles/dep.all: missing"), std::string::npos) << source.output;

  // Packing with another key succeeds, because the tool only writes with it. The mismatch shows
  // when the game reads the bundles with its own key.
  ASSERT_EQ(PackAssets(KESTRUM_PACK, assets, dir / "other.zip", " --bundle-key 0x11").status, 0);
  const CommandResult other = RunCommand(Game(dir / "other.zip", dir / "data", "--check-content"));
  EXPECT_EQ(other.status, 1) << other.output;
  EXPECT_NE(other.output.find("wrong key or damaged"), std::string::npos) << other.output;
}

void EditJson(const fs::path& file, const std::function<void(nlohmann::json&)>& edit) {
  nlohmann::json json = ReadJson(file);
  // A failed assertion leaves only this function: the file stays as it was and the caller goes on.
  ASSERT_FALSE(json.is_discarded()) << file;
  edit(json);
  std::ofstream(file, std::ios::trunc) << json.dump(1);
}

// The scene object of `name` in the main scene.
nlohmann::json& SceneObject(nlohmann::json& scene, const std::string& name) {
  // The reference points into the given document, so edits through it change the scene. It holds
  // only while the objects array is not resized.
  for (nlohmann::json& o : scene["objects"])
    if (o.value("name", "") == name) return o;
  // Throwing ends the test when the shipped scene no longer has the object; otherwise the case
  // would go on with nothing broken.
  throw std::runtime_error("no scene object " + name);
}

// Removes the first component of the type and throws if there is none, so a case cannot pass by
// without having changed its file.
void DropComponent(nlohmann::json& node, const std::string& type) {
  auto& list = node["components"];
  for (auto it = list.begin(); it != list.end(); ++it)
    if ((*it)["type"] == type) {
      // Erasing invalidates the iterator, so the loop has to be left at once.
      list.erase(it);
      return;
    }
  throw std::runtime_error("no component " + type);
}

// Content the track, the knife and the level's end rely on, broken one thing at a time: the
// package tool refuses it, the check refuses it and the game does not start on it, each naming the
// file and the object.
TEST(Play, ContentTheGameReliesOnIsCheckedWhereItEnters) {
  struct Case {
    std::string name;
    // Gets the case's own copy of the assets and changes it in place.
    std::function<void(const fs::path& assets)> breakIt;
    // A part of the output that the package tool and the check must both print.
    std::string message;
  };
  const std::string scene = "scenes/main.scene.json";
  const Case cases[] = {
      {"fruit template missing from the scene",
       [](const fs::path& a) {
         // The object stays in the scene, active and complete, so only the lookup by name can
         // fail.
         EditJson(a / "scenes/main.scene.json", [](auto& j) { SceneObject(j, "Food_3")["name"] = "Food_X"; });
       },
       scene + ": no active object named \"Food_3\""},
      {"fruit template inactive",
       [](const fs::path& a) {
         // An inactive template gives the same message as a missing one, as the game looks for
         // active objects.
         EditJson(a / "scenes/main.scene.json", [](auto& j) { SceneObject(j, "Food_2")["active"] = false; });
       },
       scene + ": no active object named \"Food_2\""},
      {"no track parent",
       [](const fs::path& a) {
         // The tag is taken away and the name kept: the track's parent is found by tag, and an
         // object merely named "FoodObjPool" will not do.
         EditJson(a / "scenes/main.scene.json", [](auto& j) { SceneObject(j, "FoodObjPool").erase("tag"); });
       },
       scene + ": no active object tagged \"FoodObjPool\""},
      {"no knife anchor",
       [](const fs::path& a) {
         EditJson(a / "scenes/main.scene.json", [](auto& j) { SceneObject(j, "Player")["tag"] = "Untagged"; });
       },
       scene + ": no active object tagged \"Player\""},
      {"fruit without Enemy",
       [](const fs::path& a) {
         // Food_2 is made from the Lime prefab, so the message has to name the scene object and
         // the file that needs the repair.
         EditJson(a / "resources/Prefab/Fruit/Lime.prefab.json", [](auto& j) { DropComponent(j, "Enemy"); });
       },
       scene + ": object \"Food_2\" (resources/Prefab/Fruit/Lime.prefab.json): the root has no Enemy"},
      {"a template of another kind",
       [](const fs::path& a) {
         // This relies on Enemy being the first component in the file. The rows count from zero,
         // so Food_2 belongs to row 1, the Lime.
         EditJson(a / "resources/Prefab/Fruit/Lime.prefab.json", [](auto& j) { j["components"][0]["Type"] = "Apple"; });
       },
       scene + ": object \"Food_2\" (resources/Prefab/Fruit/Lime.prefab.json): its Enemy's \"Type\" is \"Apple\", "
               "but the fruit table's row 1 is \"Lime\""},
      {"piece without a rigid body",
       [](const fs::path& a) {
         // The children count from zero, so index 1 is "Piece_1". Its EnemyCollision stays, which
         // leaves a piece that can be hit but has no body to move.
         EditJson(a / "resources/Prefab/Fruit/Apple.prefab.json",
                  [](auto& j) { DropComponent(j["children"][1], "Rigidbody"); });
       },
       "object \"Food_1\" (resources/Prefab/Fruit/Apple.prefab.json), piece \"Piece_1\": EnemyCollision "
       "without a Rigidbody"},
      {"knife without Player",
       [](const fs::path& a) {
         // The object keeps the name "Player" and loses the component of that name, so the check
         // has to look at the type.
         EditJson(a / "resources/Prefab/Player/Player.prefab.json", [](auto& j) { DropComponent(j, "Player"); });
       },
       "resources/Prefab/Player/Player.prefab.json: object \"Player\": the root has no Player"},
      {"knife not tagged",
       [](const fs::path& a) {
         // This is the tag on the knife's own prefab, apart from the one on the scene's anchor
         // tested above.
         EditJson(a / "resources/Prefab/Player/Player.prefab.json", [](auto& j) { j.erase("tag"); });
       },
       "resources/Prefab/Player/Player.prefab.json: object \"Player\": the root is not tagged \"Player\""},
      {"knife model missing",
       [](const fs::path& a) { fs::remove(a / "resources/Prefab/Player/Knife_Model_1.prefab.json"); },
       "resources/Prefab/Player/Knife_Model_1.prefab.json: missing"},
      {"finish without FinishEnemy",
       [](const fs::path& a) {
         EditJson(a / "resources/Prefab/FinishEnemy.prefab.json", [](auto& j) { DropComponent(j, "FinishEnemy"); });
       },
       "resources/Prefab/FinishEnemy.prefab.json: object \"FinishEnemy\": the root has no FinishEnemy"},
      {"finish without a trigger",
       [](const fs::path& a) {
         // The box is the finish's trigger; FinishEnemy stays, so the two needs are tested apart.
         EditJson(a / "resources/Prefab/FinishEnemy.prefab.json", [](auto& j) { DropComponent(j, "BoxCollider"); });
       },
       "resources/Prefab/FinishEnemy.prefab.json: object \"FinishEnemy\": the root has no trigger collider"},
      {"no level table",
       [](const fs::path& a) { fs::remove(a / "resources/ConfigAsset/LevelValue.json"); },
       "resources/ConfigAsset/LevelValue.json: missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index, worked out from its address in the array, names its folder, so `c` must
    // stay a reference.
    const fs::path dir = testing_support::TempDir() / std::to_string(&c - cases);
    const fs::path assets = Assets(dir);
    // The change comes before the three runs, which all read this one folder.
    c.breakIt(assets);

    const CommandResult pack = PackAssets(KESTRUM_PACK, assets, dir / "p.zip");
    EXPECT_EQ(pack.status, 1) << pack.output;
    EXPECT_NE(pack.output.find(c.message), std::string::npos) << pack.output;
    EXPECT_FALSE(fs::exists(dir / "p.zip"));

    // An unpacked folder fails this check anyway for want of its bundle list, so it is the
    // message, and not the status, that shows the broken part was found.
    const CommandResult check = RunCommand(Game(assets, dir / "data", "--check-content"));
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(check.output.find(c.message), std::string::npos) << check.output;

    // The start is tried on the same folder without a check being asked for, so it has to refuse
    // the content by itself.
    const CommandResult start = RunCommand(Game(assets, dir / "data", "--autoplay --levels 1"));
    EXPECT_EQ(start.status, 1) << start.output;
    EXPECT_NE(start.output.find("cannot start: "), std::string::npos) << start.output;
  }
}

}  // namespace

namespace {

// Forty levels in one run, past the table's twelve: the levels count on (no wrap to level 1),
// speed up, bring iron plates and bonus levels, and autoplay never has to hit an obstacle.
TEST(Play, FortyLevelsGoPastTheTableWithIronPlatesAndBonusLevels) {
  const fs::path dir = testing_support::TempDir();
  const fs::path package = dir / "kestrum.pkg";
  const CommandResult pack = PackAssets(KESTRUM_PACK, Assets(dir), package);
  ASSERT_EQ(pack.status, 0) << pack.output;
  const fs::path data = dir / "data", trace = dir / "t.jsonl", report = dir / "r.json";
  const CommandResult r = RunCommand(Game(package, data, "--autoplay --levels 40 --trace " + trace.string() +
                                                         " --report " + report.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  const nlohmann::json rep = ReadJson(report);
  EXPECT_EQ(rep["levels_completed"], 40);
  // The stored level is one past the last level played, 40.
  EXPECT_EQ(rep["final_level"], 41);

  std::vector<nlohmann::json> starts, judged;
  int iron = 0, boards = 0, obstacleHits = 0, placesAtOtherSpeeds = 0;
  // The lines are read in the order they were traced, so the last start seen gives the speed that
  // a placed object is held against.
  for (const nlohmann::json& e : ReadJsonLines(trace)) {
    if (e["ev"] == "level_start") starts.push_back(e);
    if (e["ev"] == "judged") judged.push_back(e);
    // Objects placed before the first start have no speed to compare with and are left out.
    if (e["ev"] == "place" && !starts.empty() && e["speed"] != starts.back()["speed"]) ++placesAtOtherSpeeds;
    // The conditional picks which counter to raise: "iron" goes to one, and any other obstacle
    // counts as a board.
    if (e["ev"] == "place" && e["kind"] == "obstacle") (e["obstacle"] == "iron" ? iron : boards)++;
    // Hits are recognised by their sounds, of which either one counts.
    if (e["ev"] == "sound" && (e["name"] == "thud" || e["name"] == "clang")) ++obstacleHits;
  }
  // More than 40 starts are allowed, as the level after the last may begin before the run ends;
  // the judged levels must be exactly 40.
  ASSERT_GE(starts.size(), 40u);
  for (size_t i = 0; i < 40; ++i) {
    const int level = static_cast<int>(i) + 1;
    EXPECT_EQ(starts[i]["level"], level);
    // Index 14 is level 15, the first bonus level. Level 10, at index 9, must not be one.
    EXPECT_EQ(starts[i]["bonus"], level >= 15 && level % 5 == 0) << level;
    if (starts[i]["bonus"] == true) {
      EXPECT_EQ(starts[i]["obstacles"], 0) << level;
    }
    EXPECT_GE(starts[i]["slots"].get<int>(), 19) << level;
  }
  // Index 11 is level 12, the last of the table. The line below compares level 40 with level 13,
  // the first that the rule makes.
  EXPECT_EQ(starts[11]["speed"], 12.0);
  EXPECT_GT(starts[39]["speed"].get<double>(), starts[12]["speed"].get<double>());
  EXPECT_EQ(placesAtOtherSpeeds, 0) << "every object takes its level's speed";
  EXPECT_GT(iron, 0);
  EXPECT_GT(boards, 0);
  EXPECT_EQ(obstacleHits, 0) << "an obstacle autoplay could not avoid";
  // Every level played to the last piece that reached the knife while it could chop: 3 stars.
  ASSERT_EQ(judged.size(), 40u);
  for (const nlohmann::json& j : judged) {
    // A score equal to what was offered is the top tier, so the stars below must be 3 at any
    // target.
    EXPECT_EQ(j["score"], j["available"]) << j.dump();
    EXPECT_EQ(j["stars"], 3) << j.dump();
  }
}

}  // namespace

namespace {

// Pieces of each fruit model, from the scene's templates: what a fruit can score, 2 a piece.
std::vector<int> PiecesByModel(const fs::path& assets) {
  const nlohmann::json scene = ReadJson(assets / "scenes/main.scene.json");
  std::vector<int> pieces;
  // Model 0 is Food_1, model 1 is Food_2 and so on. The loop has no bound of its own: it ends at
  // the first number without a prefab, so a gap would hide the models after it.
  for (int model = 0;; ++model) {
    std::string prefab;
    for (const nlohmann::json& o : scene["objects"])
      if (o.value("name", "") == "Food_" + std::to_string(model + 1)) prefab = o.value("prefab", "");
    if (prefab.empty()) return pieces;
    int n = 0;
    // The scene names a prefab relative to the resources folder and without its ending, so both
    // are added here.
    const nlohmann::json fruit = ReadJson(assets / "resources" / (prefab + ".prefab.json"));
    // A piece is a direct child with an EnemyCollision; deeper nodes are not searched. Each child
    // must have a "components" list, as a const lookup of a missing key is not allowed.
    for (const nlohmann::json& child : fruit["children"])
      for (const nlohmann::json& c : child["components"]) n += c["type"] == "EnemyCollision";
    pieces.push_back(n);
  }
}

// Levels made by the rule can be played to the last piece: autoplay, started on the level, cuts
// every piece of every fruit and never hits an obstacle, up to the top speed. A sample of the
// levels 13 to 60: the first, a bonus level, the first with iron plates, the fastest.
TEST(Play, AutoplayCutsEveryPieceOfTheRulesLevels) {
  const fs::path dir = testing_support::TempDir();
  const fs::path assets = Assets(dir), package = dir / "kestrum.pkg";
  const CommandResult pack = PackAssets(KESTRUM_PACK, assets, package);
  ASSERT_EQ(pack.status, 0) << pack.output;
  const std::vector<int> pieces = PiecesByModel(assets);
  // One count for each of the five fruit kinds; fewer would mean that the search above stopped
  // early.
  ASSERT_EQ(pieces.size(), 5u);
  for (int level : {13, 16, 20, 37, 47, 58, 60}) {
    SCOPED_TRACE("level " + std::to_string(level));
    // Each level gets its own data folder, so the level stored by one run cannot move the start of
    // the next.
    const fs::path data = dir / ("data" + std::to_string(level)), trace = dir / ("t" + std::to_string(level));
    // Opening a file for writing does not create its folder, so the folder has to be there first.
    fs::create_directories(data);
    // The stored level is where a run begins: with 37 here, the single level asked for below is
    // 37, without playing the ones before it.
    std::ofstream(data / "prefs.json") << "{\"CurLevel\": " << level << "}";
    const CommandResult r = RunCommand(Game(package, data, "--autoplay --levels 1 --trace " + trace.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    int available = 0, scored = 0, hits = 0;
    for (const nlohmann::json& e : ReadJsonLines(trace)) {
      // What can be scored is added up from the fruit placed: three fruits of a five-piece model
      // make 15. An unknown model throws instead of being counted as nothing.
      if (e["ev"] == "place" && e["kind"] == "fruit") available += pieces.at(e["model"].get<size_t>());
      // One event stands for one piece, so events are counted here and not points, which would be
      // twice as many.
      if (e["ev"] == "score") ++scored;
      if (e["ev"] == "sound" && (e["name"] == "thud" || e["name"] == "clang")) ++hits;
    }
    // Equality works both ways: a missed piece leaves the score short, and a piece scored twice
    // takes it over.
    EXPECT_EQ(scored, available) << "pieces that reached the knife uncut";
    EXPECT_EQ(hits, 0) << "obstacles autoplay could not avoid";
  }
}

}  // namespace
