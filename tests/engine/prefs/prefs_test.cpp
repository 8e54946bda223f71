#include <gtest/gtest.h>

#include <fstream>

#include "engine/prefs/prefs.h"
#include "engine/scene/runtime.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

using testing_support::ReadText;

TEST(PrefsTest, DefaultsThenStoredValuesSurviveANewRuntime) {
  const auto dir = testing_support::TempDir();
  {
    Runtime rt(RuntimeConfig{"", dir.string(), 60.0});
    EXPECT_EQ(PlayerPrefs::GetInt("CurLevel", 1), 1);
    PlayerPrefs::SetInt("CurLevel", 4);
  }
  Runtime rt(RuntimeConfig{"", dir.string(), 60.0});
  EXPECT_EQ(PlayerPrefs::GetInt("CurLevel", 1), 4);
  EXPECT_EQ(ReadText(dir / "prefs.json").find("\"CurLevel\": 4") != std::string::npos, true);
}

TEST(PrefsTest, WriteInterruptedBeforeRenameLeavesOldValueReadable) {
  const auto dir = testing_support::TempDir();
  {
    Prefs prefs(dir.string());
    prefs.SetInt("CurLevel", 2);
    prefs.beforeRename = [] { throw std::runtime_error("power cut"); };
    EXPECT_THROW(prefs.SetInt("CurLevel", 3), std::runtime_error);
  }
  Prefs again(dir.string());
  EXPECT_EQ(again.GetInt("CurLevel", 1), 2);
}

TEST(PrefsTest, BrokenFileReadsAsDefaultsAndIsKeptAside) {
  const char* broken[] = {"{\"CurLevel\": 3", "[1, 2]", "{\"CurLevel\": \"three\"}", "{\"CurLevel\": 99999999999}"};
  for (const char* text : broken) {
    const auto dir = testing_support::TempDir();
    std::ofstream(dir / "prefs.json") << text;
    LogCapture log;
    Prefs prefs(dir.string());
    EXPECT_EQ(prefs.GetInt("CurLevel", 1), 1) << text;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "prefs.json")) << text;
    EXPECT_EQ(ReadText(dir / "prefs.json.broken"), text);
    prefs.SetInt("CurLevel", 5);
    EXPECT_EQ(Prefs(dir.string()).GetInt("CurLevel", 1), 5);
    EXPECT_EQ(ReadText(dir / "prefs.json.broken"), text);  // the old bytes are never lost
  }
}

}  // namespace
