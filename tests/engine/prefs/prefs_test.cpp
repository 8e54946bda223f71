/*
 * Checks that stored integers survive restarts, damaged files and failed writes, using real files
 * in temporary directories. Most tests put a prefs.json in place, build a Prefs on its directory
 * and compare up to three views: GetInt for the value in memory, StoredInt for the saved one, and
 * the bytes on disk. A second Prefs on the same directory plays the next run of the program. Where
 * warnings matter, the LogCapture is made before the Prefs, so that messages from loading are
 * caught.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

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
