// The level tables: expansion of a row into slots, the current level number and the row it plays,
// and the check that refuses broken tables with the file, row and entry at fault.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>

#include "game/register_all.h"
#include "engine/assets/resources.h"
#include "engine/io/package.h"
#include "engine/prefs/prefs.h"
#include "game/core/name_manage.h"
#include "game/level/level_config_controller.h"
#include "game/level/level_controller.h"
#include "game/level/level_rule.h"
#include "game/level/level_tables_check.h"
#include "tests/game/level/game_fixture.h"
#include "tests/support/test_support.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::LevelRow;
using game_testing::Uniform;

namespace {

// Reduces slots to their type ids in track order, so that an expected level can be written as a
// plain list of numbers.
std::vector<int> TypeIds(const std::deque<LevelConfigEntity>& slots) {
  std::vector<int> ids;
  for (const LevelConfigEntity& s : slots) ids.push_back(s.GetTypeId());
  return ids;
}

// Expands entries without a running game: only FruitTypesNew is set, and a controller made on the
// spot does the work. A malformed entry's exception passes through to the caller.
std::vector<int> Expand(std::vector<std::string> entries) {
  Entity_Level::Param p;
  p.FruitTypesNew = std::move(entries);
  return TypeIds(LevelConfigController().LoadConfigList(p));
}

TEST(LevelConfigController, ExpandsEntriesInTrackOrder) {
  struct Case {
    std::vector<std::string> entries;
    std::vector<int> slots;
  };
  // Each case pairs the entries with the slots they must give. For example \"1:3\" is type id 1
  // three times, and \"-1:1\" after it adds one obstacle.
  const Case cases[] = {
      {{"1:3", "-1:1", "2:2"}, {1, 1, 1, -1, 2, 2}},
      {{"3:0", "1:1"}, {1}},                  // a count of 0 adds nothing
      {{"2:-4", "1:1"}, {1}},                 // nor does a negative one
      {{"-1:2"}, {-1, -1}},                   // two obstacles in a row
      {{"0:1", "4:1", "0:2"}, {0, 4, 0, 0}},  // entry order kept when ids repeat
      {{}, {}},
      {{"1:2:7"}, {1, 1}},  // parts after the second are ignored
      {{" 2 : 1 "}, {2}},
      {{"+1:+2"}, {1, 1}},  // one plus sign is a sign
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.entries), c.slots) << ::testing::PrintToString(c.entries);
}

TEST(LevelConfigController, AnEntryThatIsNotTwoIntegersFailsNamingIt) {
  // The cases cover a missing colon, letters or nothing on either side, a number too large for 32
  // bits, two signs in a row, and a space between sign and digit. A single plus sign or spaces
  // around a number are accepted in the test above.
  for (const char* bad : {"15", "a:1", "1:b", "1:", ":3", "99999999999:1", "+-1:3", "1:+-3", "++1:3", "- 1:3"}) {
    try {
      // A good entry goes first, so the message has to pick out the entry at fault and not just
      // the first one.
      Expand({"0:3", bad});
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << bad << " expanded";
    } catch (const std::invalid_argument& e) {
      // The quotes are part of the search, so the entry must appear whole and not as a piece of a
      // longer text.
      EXPECT_NE(std::string(e.what()).find(std::string("'") + bad + "'"), std::string::npos) << e.what();
    }
  }
}

TEST(LevelDataCenter, FirstRunPlaysLevelOneAndInitLoadsTablesOnce) {
  GameFixture g({Uniform(0, 20), Uniform(1, 20)});
  g.StartGame();
  LevelController& level = LevelController::Instance();
  // Nothing is stored on a first run, so the level 1 expected next is the default and not a saved
  // value.
  EXPECT_FALSE(g.rt().Service<engine::Prefs>().HasKey(NameManage::CurLevel));
  EXPECT_EQ(level.CurLevel(), 1);
  EXPECT_EQ(g.Events("place")[0]["model"], 0);  // row 0: type id 0

  // The table and the read count are taken after start-up has loaded them. A second Init must
  // leave both unchanged.
  const auto table = level.levelCenter.entityLevel;
  const size_t reads = g.rt().Service<engine::Resources>().storageReads();
  level.levelCenter.Init();
  EXPECT_EQ(level.levelCenter.entityLevel, table);
  EXPECT_EQ(g.rt().Service<engine::Resources>().storageReads(), reads);
  EXPECT_EQ(level.levelCenter.FruitParam(0).FruitName, "Apple");
  // Rows count from 0, so the two rows are 0 and 1, and 2 is the first index outside.
  EXPECT_THROW(level.levelCenter.LevelParam(2), std::out_of_range);
}

// Past the last row the number keeps counting and the levels are the rule's, made from the number
// (never the table's first rows again); 0 or less plays level 1.
TEST(LevelDataCenter, StoredNumbersOutsideTheTableStillPlayALevel) {
  // Three rows serve levels 1 to 3 as rows 0 to 2, so level 4 is the first one made by the rule.
  GameFixture g({Uniform(0, 20), Uniform(1, 20), Uniform(2, 20)});
  g.StartGame();
  LevelController& level = LevelController::Instance();
  struct Case {
    int stored;
    int row;  // -1: made by the rule
    int next;  // stored by PassLevel
  };
  // Levels 0 and -7 play row 0 and are followed by 2, so passing counts on from the level played
  // and not from the stored number. INT_MAX stays where it is, as one more would overflow an int.
  const Case cases[] = {{1, 0, 2}, {3, 2, 4}, {4, -1, 5}, {1000, -1, 1001}, {0, 0, 2}, {-7, 0, 2},
                        {INT_MAX, -1, INT_MAX}};
  for (const Case& c : cases) {
    level.SetCurLevel(c.stored);
    EXPECT_EQ(level.levelCenter.RowOfLevel(level.CurLevel()), c.row) << c.stored;
    if (c.row >= 0) {
      // Compares addresses: the current row must be the table's own row and not a copy of it.
      EXPECT_EQ(&level.CurLevelRow(), &level.levelCenter.LevelParam(c.row)) << c.stored;
    } else {
      // The rule is asked again with the same number and has to give the same entries and target,
      // so a generated level does not change between calls.
      const Entity_Level::Param made = LevelRule::Make(c.stored, 5);
      EXPECT_EQ(level.CurLevelRow().Level, c.stored);
      EXPECT_EQ(level.CurLevelRow().FruitTypesNew, made.FruitTypesNew) << c.stored;
      EXPECT_EQ(level.GetLvTarget(), made.LevelLength) << c.stored;
    }
    // Comes after the checks on the row, because it changes the stored number they depend on.
    level.PassLevel();
    EXPECT_EQ(level.CurLevel(), c.next) << c.stored;
  }
}

// Each case writes the level table into a package folder and expects the check's messages.
struct TableCase {
  // Also names the case's package folder, so two cases of one test must not share a name.
  std::string name;
  std::string table;
  std::vector<std::string> expected;  // fragments of one message each; empty: the table is fine
  // Warnings are kept apart from errors: a table with a warning can still have no entry in
  // expected.
  std::string warning = {};           // a fragment of the one warning, or empty for none
};

// Builds a level table whose rows are numbered from Level 1 and all have a target of 10, so a case
// made with it varies only in its entries.
std::string Rows(const std::vector<std::vector<std::string>>& rows) {
  std::vector<LevelRow> out;
  int n = 1;
  for (const auto& entries : rows) out.push_back(LevelRow{n++, 10, entries});
  return game_testing::LevelTable(out);
}

TEST(LevelTablesCheck, NamesTheFileRowAndEntryAtFault) {
  const std::string file = "resources/ConfigAsset/LevelValue.json";
  // Messages count rows and entries from 0, while Level comes from the row itself, so row 1 is
  // Level 2 in tables made by Rows. The good table sits on both length limits, 19 and 10000 slots.
  // In the too long case the sum is 9990 + 5 = 9995 after two entries and 10001 with the third, so
  // entry 2 is named and the one after it adds no message. In the too short case 10 + 8 = 18,
  // obstacles included, is one slot under the minimum.
  const TableCase cases[] = {
      {"good", Rows({{"0:19"}, {"1:10", "-1:1", "4:10"}, {"2:10000"}}), {}},
      {"not T:N",
       Rows({{"0:19"}, {"1:10", "1-5", "4:10"}}),
       {file + ": row 1 (Level 2), FruitTypesNew[1] \"1-5\": not of the form T:N"}},
      // The expansion reads two parts and ignores the rest, so the check only warns.
      {"three parts",
       Rows({{"0:19", "1:2:3"}}),
       {},
       "row 0 (Level 1), FruitTypesNew[1] \"1:2:3\": parts after the second are ignored (3 parts)"},
      {"two signs", Rows({{"+-1:19"}}), {"FruitTypesNew[0] \"+-1:19\": the type id '+-1' is not a 32-bit integer"}},
      // Only what the game reads is required.
      {"unread fields absent", R"({"param": [{"LevelLength": 5, "FruitTypesNew": ["0:19"]}]})", {}},
      {"no LevelLength",
       R"({"param": [{"Level": 1, "FruitTypesNew": ["0:19"]}]})",
       {file + ": row 0 (Level 1): \"LevelLength\" is missing"}},
      {"no FruitTypesNew",
       R"({"param": [{"LevelLength": 5, "FruitTypesNew": ["0:19"]}, {"LevelLength": 5}]})",
       {file + ": row 1: \"FruitTypesNew\" is missing"}},
      {"LevelLength 0",
       R"({"param": [{"Level": 3, "LevelLength": 0, "FruitTypesNew": ["0:19"]}]})",
       {file + ": row 0 (Level 3), LevelLength 0: the target score must be 1 or more"}},
      {"LevelLength negative",
       R"({"param": [{"Level": 3, "LevelLength": -4, "FruitTypesNew": ["0:19"]}]})",
       {"LevelLength -4: the target score must be 1 or more"}},
      {"LevelLength not a number",
       R"({"param": [{"Level": 3, "LevelLength": "ten", "FruitTypesNew": ["0:19"]}]})",
       {file, "LevelLength"}},
      {"not a number",
       Rows({{"x:19"}}),
       {"FruitTypesNew[0] \"x:19\": the type id 'x' is not a 32-bit integer"}},
      {"an iron plate and a board", Rows({{"0:10", "-2:1", "-1:1", "1:10"}}), {}},
      {"a speed of 0",
       R"({"param": [{"Level": 2, "LevelLength": 5, "Speed": 0, "FruitTypesNew": ["0:19"]}]})",
       {file + ": row 0 (Level 2), Speed 0.000000: must be above 0"}},
      {"type below the obstacles",
       Rows({{"0:19", "-3:1"}}),
       {"row 0 (Level 1), FruitTypesNew[1] \"-3:1\": type id -3 is no slot type"}},
      // The track would play it as the last kind; the check asks for a kind behind it.
      {"a fruit id with no kind",
       Rows({{"0:5", "1:6", "9:5", "4:4"}}),
       {"row 0 (Level 1), FruitTypesNew[2] \"9:5\": type id 9 has no fruit kind (the fruit table has kinds 0 to 4"}},
      {"the first id past the table", Rows({{"5:19"}}), {"FruitTypesNew[0] \"5:19\": type id 5 has no fruit kind"}},
      {"too long",
       Rows({{"0:19"}, {"0:9990", "1:5", "2:6", "3:1"}}),
       {"row 1 (Level 2), FruitTypesNew[2] \"2:6\": makes the level 10001 slots long, more than 10000"}},
      {"too short",
       Rows({{"0:10", "-1:8"}}),
       {file + ": row 0 (Level 1): 18 slots; a level needs at least 19"}},
      {"empty row", Rows({{}}), {"row 0 (Level 1): 0 slots"}},
      {"no rows", R"({"param": []})", {file + ": the level table has no rows"}},
      {"bad shape", R"({"param": [{"Level": 1, "FruitTypesNew": "0:19"}]})", {file, "FruitTypesNew"}},
      {"not JSON", "{\"param\": [", {"LevelValue"}},
  };
  for (const TableCase& c : cases) {
    // Each case gets its own folder, so no file of an earlier case is left in its package.
    const auto dir = testing_support::TempDir() / c.name;
    const auto pkg = game_testing::MakePackage(dir, c.table);
    std::string error;
    engine::Resources resources(engine::Package::Open(pkg.string(), &error));
    const ContentProblems found = CheckLevelTables(resources);
    const std::vector<std::string>& problems = found.errors;
    // The number of warnings is checked for every case, so an unexpected warning fails even where
    // only an error is looked for.
    EXPECT_EQ(found.warnings.size(), c.warning.empty() ? 0u : 1u)
        << c.name << ": " << ::testing::PrintToString(found.warnings);
    // EXPECT lets the test go on after a failure, so the list may still be empty here and must not
    // be indexed unchecked.
    if (!c.warning.empty() && !found.warnings.empty()) {
      EXPECT_NE(found.warnings[0].find(c.warning), std::string::npos) << c.name << ": " << found.warnings[0];
    }
    if (c.expected.empty()) {
      EXPECT_TRUE(problems.empty()) << c.name << ": " << ::testing::PrintToString(problems);
      // A good table has no message to look into, so the indexing below is skipped.
      continue;
    }
    // One fault must give exactly one message. ASSERT also ends the test here if the list is
    // empty, which protects problems[0] below.
    ASSERT_EQ(problems.size(), 1u) << c.name << ": " << ::testing::PrintToString(problems);
    // Where a case lists several fragments, all of them must be in that single message.
    for (const std::string& fragment : c.expected)
      EXPECT_NE(problems[0].find(fragment), std::string::npos) << c.name << ": " << problems[0];
  }
}

// The fruit table is where a kind is defined: every column is checked where it enters, and a
// level that uses a kind the table does not have is refused.
TEST(LevelTablesCheck, TheFruitTableIsCheckedRowByRow) {
  const std::string file = "resources/ConfigAsset/FruitValue.json";
  std::ifstream shipped(std::string(KESTRUM_SOURCE_DIR) + "/assets/" + file);
  // The shipped table serves as the good starting point. Every case edits a copy, so what is
  // reported comes from that edit. The row numbers and fruit names in the expected messages rely
  // on the shipped order.
  const nlohmann::json base = nlohmann::json::parse(shipped);
  struct FruitCase {
    const char* name;
    // Changes the case's copy of the table in place.
    std::function<void(nlohmann::json&)> edit;
    std::string expected;  // empty: no error
  };
  // Copied from row 4 so that the columns not named here keep valid values. As the sixth row it
  // needs Type 5, its row index, and FruitID 6, the index plus one, along with a model that no
  // other row uses.
  nlohmann::json kiwi = base["param"][4];
  kiwi.update({{"Type", 5}, {"FruitName", "Kiwi"}, {"FruitID", 6}, {"Model", "kiwi"}});
  // Most cases break one column of one row. The twin is the exception: its row is valid by itself
  // and fails only against row 1, which already has the model lime.
  const FruitCase cases[] = {
      {"a sixth kind", [&](auto& t) { t["param"].push_back(kiwi); }, ""},
      {"no model", [](auto& t) { t["param"][1].erase("Model"); }, file + ": row 1 (Lime): \"Model\" is missing"},
      {"a model that is a path", [](auto& t) { t["param"][2]["Model"] = "../pepper"; },
       file + ": row 2 (Pepper), Model \"../pepper\": must be 1 to 32 lower-case letters"},
      {"Type not its row", [](auto& t) { t["param"][3]["Type"] = 4; }, "row 3 (Banana), Type 4: must be 3"},
      {"FruitID not row + 1", [](auto& t) { t["param"][0]["FruitID"] = 0; }, "row 0 (Apple), FruitID 0: must be 1"},
      {"one of the first five kinds renamed", [](auto& t) { t["param"][4]["FruitName"] = "Mandarin"; },
       "row 4 (Mandarin), FruitID 5: is \"Orange\", not \"Mandarin\""},
      {"two kinds of one model", [&](auto& t) {
         // Type, FruitID and name stay those of a valid sixth row, which leaves the repeated model
         // as the only fault.
         nlohmann::json twin = kiwi;
         twin["Model"] = "lime";
         t["param"].push_back(twin);
       },
       "row 5 (Kiwi): Model \"lime\" is row 1's too"},
      {"a colour past 1", [](auto& t) { t["param"][0]["JuiceColor"] = {1.5, 0, 0, 1}; },
       "row 0 (Apple), JuiceColor: each component must be 0 to 1"},
      {"a squish below hearing", [](auto& t) { t["param"][0]["SquishPitch"] = 5; }, "SquishPitch 5"},
      {"no kinds", [](auto& t) { t["param"] = nlohmann::json::array(); }, "the fruit table has no rows"},
  };
  for (const FruitCase& c : cases) {
    nlohmann::json table = base;
    c.edit(table);
    // The level table is the shortest valid one and uses only type id 0, so it brings no error of
    // its own as long as the fruit table has that kind.
    const auto pkg = game_testing::MakePackage(testing_support::TempDir() / c.name, Rows({{"0:19"}}), table.dump());
    std::string error;
    engine::Resources resources(engine::Package::Open(pkg.string(), &error));
    const std::vector<std::string> problems = CheckLevelTables(resources).errors;
    if (c.expected.empty()) {
      EXPECT_TRUE(problems.empty()) << c.name << ": " << ::testing::PrintToString(problems);
      continue;
    }
    // Unlike the level cases, the number of messages is left open and only the first is compared,
    // so a broken fruit table may lead to further messages.
    ASSERT_FALSE(problems.empty()) << c.name;
    EXPECT_NE(problems[0].find(c.expected), std::string::npos) << c.name << ": " << problems[0];
  }

  // With a sixth kind, type id 5 is a fruit; without it, it is refused.
  nlohmann::json six = base;
  six["param"].push_back(kiwi);
  // The same entry, \"5:19\", is refused in the level table test, where the fruit table ends at
  // kind 4. The added row is all that makes it valid.
  const auto pkg = game_testing::MakePackage(testing_support::TempDir() / "six", Rows({{"5:19"}}), six.dump());
  std::string error;
  engine::Resources resources(engine::Package::Open(pkg.string(), &error));
  EXPECT_TRUE(CheckLevelTables(resources).errors.empty());
}

TEST(LevelTablesCheck, AMissingTableAndAMissingTemplateAreNamed) {
  game::RegisterAll();
  // The package is written whole and then two files are taken out, so nothing else can be reported
  // as missing.
  const auto pkg = game_testing::MakePackage(testing_support::TempDir(), Rows({{"0:20"}}));
  std::filesystem::remove(pkg / "resources/ConfigAsset/FruitValue.json");
  std::filesystem::remove(pkg / "resources/Prefab/FinishEnemy.prefab.json");
  std::string error;
  engine::Resources resources(engine::Package::Open(pkg.string(), &error));
  const std::vector<std::string> problems = CheckGameContent(resources).errors;
  // Both gaps must be found in one run: the missing table does not stop the check before it
  // reaches the template. The order is fixed too, with the table first.
  ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
  EXPECT_NE(problems[0].find("resources/ConfigAsset/FruitValue.json: missing"), std::string::npos)
      << problems[0];
  EXPECT_NE(problems[1].find("resources/Prefab/FinishEnemy.prefab.json: missing"), std::string::npos)
      << problems[1];
  // Whether the scene runs the game is a separate question from whether the content is complete,
  // so the answer is still yes with both files gone.
  EXPECT_TRUE(SceneRunsGame(resources, "main"));
}

TEST(LevelTablesCheck, TheShippedContentIsValid) {
  game::RegisterAll();
  std::string error;
  // Opens the assets folder of the source tree itself and not a package made for the test, so an
  // edit to the shipped tables is checked here.
  engine::Resources resources(engine::Package::Open(std::string(KESTRUM_SOURCE_DIR) + "/assets", &error));
  game::ContentProblems problems = CheckGameContent(resources);
  // The scene's problems join those of the content, so the two expectations below cover both.
  problems.Append(CheckGameScene(resources, "main"));
  EXPECT_TRUE(problems.errors.empty()) << ::testing::PrintToString(problems.errors);
  // Stricter than the check itself: a warning would not refuse a table, but the shipped content
  // must not have one either.
  EXPECT_TRUE(problems.warnings.empty()) << ::testing::PrintToString(problems.warnings);
}

}  // namespace
