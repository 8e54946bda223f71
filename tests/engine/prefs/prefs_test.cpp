#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "engine/prefs/prefs.h"
#include "engine/scene/runtime.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;

TEST(PrefsTest, DefaultsThenStoredValuesSurviveANewRuntime) {
  const auto dir = testing_support::TempDir();
  {
    Runtime rt(RuntimeConfig{"", dir.string(), 60.0});
    EXPECT_EQ(PlayerPrefs::GetInt("CurLevel", 1), 1);
    PlayerPrefs::SetInt("CurLevel", 4);
  }
  // The inner scope has ended the first Runtime; the second is given the same directory, so the 4
  // has to come back through prefs.json.
  Runtime rt(RuntimeConfig{"", dir.string(), 60.0});
  EXPECT_EQ(PlayerPrefs::GetInt("CurLevel", 1), 4);
  EXPECT_EQ(ReadText(dir / "prefs.json").find("\"CurLevel\": 4") != std::string::npos, true);
}

TEST(PrefsTest, WriteInterruptedBeforeRenameLeavesOldValueReadable) {
  const auto dir = testing_support::TempDir();
  {
    Prefs prefs(dir.string());
    prefs.SetInt("CurLevel", 2);
    // The hook throws before the rename, when prefs.json still holds 2. Its exception leaves
    // SetInt, whereas an ordinary write failure makes SetInt return false.
    prefs.beforeRename = [] { throw std::runtime_error("power cut"); };
    EXPECT_THROW(prefs.SetInt("CurLevel", 3), std::runtime_error);
  }
  Prefs again(dir.string());
  EXPECT_EQ(again.GetInt("CurLevel", 1), 2);
}

// One bad value is enough to set the whole file aside. 2147483648 and -2147483649 are each one
// step outside the 32-bit range, and 3.0 and 1e3 are refused although they are whole numbers,
// because JSON parses them as floating point.
TEST(PrefsTest, BrokenFileReadsAsDefaultsAndIsKeptAside) {
  // Values outside 32 bits, and every JSON type that is not an integer.
  const char* broken[] = {"{\"CurLevel\": 3",
                          "[1, 2]",
                          "{\"CurLevel\": \"three\"}",
                          "{\"CurLevel\": 99999999999}",
                          "{\"CurLevel\": 18446744073709551615}",
                          "{\"CurLevel\": 2147483648}",
                          "{\"CurLevel\": -2147483649}",
                          "{\"CurLevel\": -99999999999999999999}",
                          "{\"CurLevel\": 3.0}",
                          "{\"CurLevel\": 1e3}",
                          "{\"CurLevel\": true}",
                          "{\"CurLevel\": null}",
                          "{\"CurLevel\": [3]}",
                          "{\"CurLevel\": {\"v\": 3}}"};
  for (const char* text : broken) {
    const auto dir = testing_support::TempDir();
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // Prefs opens the file.
    std::ofstream(dir / "prefs.json") << text;
    LogCapture log;
    Prefs prefs(dir.string());
    EXPECT_EQ(prefs.GetInt("CurLevel", 1), 1) << text;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "prefs.json")) << text;
    EXPECT_EQ(ReadText(dir / "prefs.json.broken"), text);
    // With the broken file moved aside, saving works again and creates a new prefs.json.
    EXPECT_TRUE(prefs.SetInt("CurLevel", 5)) << text;
    EXPECT_EQ(Prefs(dir.string()).GetInt("CurLevel", 1), 5);
    EXPECT_EQ(ReadText(dir / "prefs.json.broken"), text);  // the old bytes are never lost
  }
}

TEST(PrefsTest, ThirtyTwoBitLimitsReadExactly) {
  const auto dir = testing_support::TempDir();
  std::ofstream(dir / "prefs.json") << R"({"Hi": 2147483647, "Lo": -2147483648, "Zero": 0})";
  Prefs prefs(dir.string());
  EXPECT_EQ(prefs.GetInt("Hi"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would give a wider type.
  EXPECT_EQ(prefs.GetInt("Lo"), -2147483647 - 1);
  // The default of 7 differs from the stored 0, which shows that a stored zero is not taken for a
  // missing key.
  EXPECT_EQ(prefs.GetInt("Zero", 7), 0);
  EXPECT_FALSE(fs::exists(dir / "prefs.json.broken"));
}

TEST(PrefsTest, EachBrokenFileIsKeptUpToTheLastTen) {
  const auto dir = testing_support::TempDir();
  for (int i = 0; i < 12; ++i) {
    std::ofstream(dir / "prefs.json") << "broken " << i;
    Prefs prefs(dir.string());
    EXPECT_EQ(prefs.GetInt("CurLevel", 1), 1);
  }
  // Newest first: .broken is the last one, .broken.9 the tenth from last; the two oldest are gone.
  EXPECT_EQ(ReadText(dir / "prefs.json.broken"), "broken 11");
  // After the pass with i = 11, copy n holds "broken " followed by 11 - n: .broken.1 has 10 and
  // .broken.9 has 2.
  for (int n = 1; n <= 9; ++n)
    EXPECT_EQ(ReadText(dir / ("prefs.json.broken." + std::to_string(n))), "broken " + std::to_string(11 - n));
  EXPECT_FALSE(fs::exists(dir / "prefs.json.broken.10"));
}

// A file that is there but cannot be read is no fresh start: it is warned about, never written
// over, and every save of the run is refused with an error. Each case works as root as well.
TEST(PrefsTest, UnreadableFileIsLeftAloneAndNothingIsSaved) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> make;
    const char* warning;
  };
  // The obstacles do not rely on permission bits, which root ignores. The "keep" subfolders make
  // their parents non-empty, so a plain remove cannot clear them. Opening a FIFO for reading
  // normally blocks until a writer comes, so the file type has to be checked before the open.
  const Case cases[] = {
      {"a folder", [](const fs::path& d) { fs::create_directories(d / "prefs.json/keep"); }, "is a folder"},
      {"a FIFO", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "prefs.json").c_str(), 0600), 0); },
       "not a regular file"},
      // Reading /proc/self/mem from offset 0 fails with EIO: an I/O error with the file in place.
      {"an I/O error", [](const fs::path& d) { fs::create_symlink("/proc/self/mem", d / "prefs.json"); },
       "Input/output error"},
      // A broken file whose aside copies cannot be shifted must stay where it is.
      {"a broken file that cannot be moved aside",
       [](const fs::path& d) {
         std::ofstream(d / "prefs.json") << "{\"CurLevel\": 4";
         fs::create_directories(d / "prefs.json.broken.9/keep");
       },
       "could not be moved aside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = testing_support::TempDir();
    c.make(dir);
    // symlink_status looks at the link itself, not at its target. Bytes are compared for regular
    // files only, since reading the FIFO here could hang the test.
    const auto before = fs::symlink_status(dir / "prefs.json").type();
    const std::string bytesBefore = fs::is_regular_file(fs::symlink_status(dir / "prefs.json"))
                                        ? ReadText(dir / "prefs.json")
                                        : std::string();
    LogCapture log;
    Prefs prefs(dir.string());
    EXPECT_EQ(prefs.GetInt("CurLevel", 1), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "prefs.json"));
    EXPECT_FALSE(prefs.SetInt("CurLevel", 2));
    EXPECT_EQ(prefs.GetInt("CurLevel", 1), 2);  // the run goes on with the value in memory
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not saving 'CurLevel'"));
    EXPECT_EQ(prefs.failedSaves(), 1);
    EXPECT_TRUE(prefs.SavingFailed());
    // The answer is nullopt rather than the default 1: the file exists but its content is unknown,
    // so no stored value can be claimed.
    EXPECT_EQ(prefs.StoredInt("CurLevel", 1), std::nullopt);
    EXPECT_EQ(fs::symlink_status(dir / "prefs.json").type(), before);
    if (!bytesBefore.empty()) {
      EXPECT_EQ(ReadText(dir / "prefs.json"), bytesBefore);
    }
    EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));
  }
}

// Unlike the unreadable cases, prefs.json loads here and only the write fails. Memory then moves
// on to 44 while StoredInt and the file stay at 42.
TEST(PrefsTest, FailedWriteKeepsTheStoredValueAndCountsTheFailure) {
  const auto dir = testing_support::TempDir();
  std::ofstream(dir / "prefs.json") << R"({"CurLevel": 42})";
  fs::create_directories(dir / "prefs.json.tmp/keep");  // stands in for a folder that cannot be written
  LogCapture log;
  Prefs prefs(dir.string());
  EXPECT_FALSE(prefs.SetInt("CurLevel", 44));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot write preferences"));
  EXPECT_EQ(prefs.GetInt("CurLevel", 1), 44);
  EXPECT_EQ(prefs.StoredInt("CurLevel", 1), 42);
  EXPECT_EQ(prefs.failedSaves(), 1);
  EXPECT_TRUE(prefs.SavingFailed());
  EXPECT_EQ(ReadText(dir / "prefs.json"), R"({"CurLevel": 42})");
  // Once the obstacle is gone, the next SetInt succeeds on the same Prefs object: a failed write
  // does not block later saves, as an unreadable file does.
  fs::remove_all(dir / "prefs.json.tmp");
  EXPECT_TRUE(prefs.SetInt("CurLevel", 45));
  EXPECT_EQ(prefs.StoredInt("CurLevel", 1), 45);
  EXPECT_EQ(Prefs(dir.string()).GetInt("CurLevel", 1), 45);
}

}  // namespace

// Two runs on one data folder, each saving what it holds: the growing progress keeps the larger
// value, the running total keeps both runs' points, a key only one run changed is that run's.
TEST(PrefsMergeTest, TwoRunsOnOneFolderNeverLoseProgress) {
  const auto dir = testing_support::TempDir();
  std::ofstream(dir / "prefs.json") << R"({"CurLevel": 1, "TotalScore": 100, "Sound": 1, "LevelBest_1": 8})";
  Prefs older(dir.string());
  Prefs newer(dir.string());
  EXPECT_EQ(older.GetInt("CurLevel"), 1);
  EXPECT_EQ(newer.GetInt("CurLevel"), 1);
  // The newer run gets further and earns 30.
  newer.SetInt("CurLevel", 3);
  newer.SetInt("TotalScore", 130);
  newer.SetInt("LevelBest_1", 12);
  newer.SetInt("LevelBest_2", 6);
  // The older run finishes its first level later: 2 over 3 must not stick; its 10 points add.
  older.SetInt("Sound", 0);
  older.SetInt("CurLevel", 2);
  older.SetInt("TotalScore", 110);
  older.SetInt("LevelBest_1", 9);
  Prefs after(dir.string());
  EXPECT_EQ(after.GetInt("CurLevel"), 3);
  EXPECT_EQ(after.GetInt("TotalScore"), 140);
  EXPECT_EQ(after.GetInt("LevelBest_1"), 12);
  EXPECT_EQ(after.GetInt("LevelBest_2"), 6);
  EXPECT_EQ(after.GetInt("Sound"), 0);
  // The older run sees the grown progress from now on; its own total stays its own count, so
  // what it adds next is measured from it.
  EXPECT_EQ(older.GetInt("CurLevel"), 3);
  EXPECT_EQ(older.GetInt("TotalScore"), 110);
  older.SetInt("TotalScore", 112);
  newer.SetInt("TotalScore", 131);
  EXPECT_EQ(Prefs(dir.string()).GetInt("TotalScore"), 143);
  // The newer run had not touched "Sound": its saves keep the older run's choice.
  EXPECT_EQ(Prefs(dir.string()).GetInt("Sound"), 0);
  EXPECT_EQ(newer.GetInt("Sound"), 0);
}

// Two runs on a fresh folder both start the running total from the game's default: the store
// keeps the default once and every point each run earned, not the default once per run.
TEST(PrefsMergeTest, RunsStartingFromTheDefaultTotalAddOnlyWhatTheyEarned) {
  const auto dir = testing_support::TempDir();
  Prefs older(dir.string());
  Prefs newer(dir.string());
  EXPECT_EQ(older.GetInt("TotalScore", 1), 1);
  EXPECT_EQ(newer.GetInt("TotalScore", 1), 1);
  newer.SetInt("TotalScore", 1 + 30);
  older.SetInt("TotalScore", 1 + 10);
  EXPECT_EQ(Prefs(dir.string()).GetInt("TotalScore", 1), 41);
}

TEST(PrefsMergeTest, RulesByKey) {
  struct Case {
    const char* key;
    PrefMerge rule;
  };
  const Case cases[] = {{"CurLevel", PrefMerge::Larger},    {"BestScore", PrefMerge::Larger},
                        {"LevelBest_7", PrefMerge::Larger}, {"LevelStars_12", PrefMerge::Larger},
                        {"Unlocked_3", PrefMerge::Larger},  {"TotalScore", PrefMerge::Added},
                        {"LevelBest_", PrefMerge::Replace}, {"Sound", PrefMerge::Replace},
                        {"CurLevelX", PrefMerge::Replace},  {"curlevel", PrefMerge::Replace}};
  for (const Case& c : cases) EXPECT_EQ(Prefs::MergeRuleOf(c.key), c.rule) << c.key;
}

// A run alone on its folder writes what it holds, a lower value included, as before the merge.
TEST(PrefsMergeTest, ARunAloneKeepsEveryValueItSets) {
  const auto dir = testing_support::TempDir();
  Prefs prefs(dir.string());
  prefs.SetInt("CurLevel", 5);
  prefs.SetInt("CurLevel", 2);
  prefs.SetInt("TotalScore", 50);
  prefs.SetInt("TotalScore", 40);
  Prefs again(dir.string());
  EXPECT_EQ(again.GetInt("CurLevel"), 2);
  EXPECT_EQ(again.GetInt("TotalScore"), 40);
}

// A file another run left broken is kept aside at the next save, and this run's values go in.
TEST(PrefsMergeTest, AFileBrokenMeanwhileIsKeptAsideAtTheSave) {
  const auto dir = testing_support::TempDir();
  Prefs prefs(dir.string());
  prefs.SetInt("CurLevel", 4);
  std::ofstream(dir / "prefs.json") << "{\"CurLevel\": 9";
  LogCapture log;
  EXPECT_TRUE(prefs.SetInt("TotalScore", 10));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "is broken"));
  EXPECT_EQ(ReadText(dir / "prefs.json.broken"), "{\"CurLevel\": 9");
  Prefs again(dir.string());
  EXPECT_EQ(again.GetInt("CurLevel"), 4);
  EXPECT_EQ(again.GetInt("TotalScore"), 10);
}

// The browser's store: the page hands the stored text in, writes back the merge, and tells how
// the transaction ended; a failed one is merged again by the next save.
TEST(PrefsMergeTest, StoreSavesMergeAndAFailedOneIsMergedAgain) {
  const auto dir = testing_support::TempDir();
  std::ofstream(dir / "prefs.json") << R"({"CurLevel": 2, "TotalScore": 20})";  // as the page read it
  Prefs prefs(dir.string());
  prefs.SaveThroughPage();
  auto values = [](const std::string& text) {
    PrefValues v;
    std::string problem;
    EXPECT_TRUE(Prefs::ParseValues(std::vector<uint8_t>(text.begin(), text.end()), v, problem)) << problem;
    return v;
  };
  EXPECT_TRUE(prefs.SetInt("CurLevel", 3));
  EXPECT_TRUE(prefs.SetInt("TotalScore", 26));
  EXPECT_EQ(ReadText(dir / "prefs.json"), R"({"CurLevel": 2, "TotalScore": 20})");  // the page stores, not the file
  // Another tab reached level 4 and earned 10 meanwhile.
  auto merged = values(prefs.MergeForStore(std::string(R"({"CurLevel": 4, "TotalScore": 30})")));
  EXPECT_EQ(merged["CurLevel"], 4);
  EXPECT_EQ(merged["TotalScore"], 36);
  EXPECT_EQ(prefs.StoredInt("CurLevel", 1), 4);  // on its way to the store
  prefs.SettleStoreSave(false);
  EXPECT_EQ(prefs.failedSaves(), 1);
  EXPECT_EQ(prefs.StoredInt("CurLevel", 1), 2);
  // Tried again with the store as it is now: this run's 6 points still count, once.
  merged = values(prefs.MergeForStore(std::string(R"({"CurLevel": 4, "TotalScore": 31})")));
  EXPECT_EQ(merged["TotalScore"], 37);
  prefs.SettleStoreSave(true);
  EXPECT_EQ(prefs.GetInt("CurLevel"), 4);
  EXPECT_EQ(prefs.StoredInt("TotalScore", 1), 37);
  EXPECT_TRUE(prefs.SetInt("TotalScore", 28));
  EXPECT_EQ(values(prefs.MergeForStore(std::string(R"({"CurLevel": 4, "TotalScore": 37})")))["TotalScore"], 39);
  prefs.SettleStoreSave(true);
  // No record yet in the store, or a broken one: this run's values go in.
  EXPECT_EQ(values(prefs.MergeForStore(std::nullopt))["CurLevel"], 4);
  prefs.SettleStoreSave(true);
  EXPECT_EQ(values(prefs.MergeForStore(std::string(R"({"CurLevel": 1)")))["CurLevel"], 4);
}

// Two processes saving at once, each adding to the running total many times: the lock and the
// merge keep every point.
TEST(PrefsMergeTest, TwoProcessesAddingAtOnceKeepEveryPoint) {
  const auto dir = testing_support::TempDir();
  constexpr int kSaves = 100;
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Prefs prefs(dir.string());
      int total = prefs.GetInt("TotalScore", 0);
      bool ok = true;
      for (int i = 0; i < kSaves; ++i) {
        total += 2;
        ok = prefs.SetInt("TotalScore", total) && ok;
        ok = prefs.SetInt("CurLevel", i + 1) && ok;
      }
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Prefs after(dir.string());
  EXPECT_EQ(after.GetInt("TotalScore"), 2 * 2 * kSaves);
  EXPECT_EQ(after.GetInt("CurLevel"), kSaves);
  EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));
}
