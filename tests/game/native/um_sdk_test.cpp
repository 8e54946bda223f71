// The analytics wrapper: Init starts the client quietly, events land in the data folder.
#include "game/native/um_sdk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/native/analytics_client.h"
#include "tests/support/test_support.h"

namespace {

using game::UmSdk;

TEST(UmSdkTest, InitStartsTheClientWithLoggingOffAndEventsAreRecorded) {
  engine::RuntimeConfig config;
  // A new folder for this test, so the event file holds only the four events below and the exact
  // line count is meaningful.
  config.dataDir = testing_support::TempDir().string();
  engine::Runtime rt(config);
  engine::LogCapture log;
  UmSdk& um = UmSdk::Instance();
  um.Init();
  auto& client = rt.Service<engine::AnalyticsClient>();
  EXPECT_TRUE(client.IsStarted());
  EXPECT_FALSE(client.IsLogEnabled());
  um.Event("start");
  um.Event("level", "5");
  // SetCommonParam gives an empty map whatever its argument, so the recorded attributes are empty
  // as well.
  um.Event("share", um.SetCommonParam(1));
  um.Event("plan", {{"from", "HomePage"}});
  // Covers Init as well as the events, because the capture was set up before both.
  EXPECT_TRUE(log.Lines().empty());

  // The client is still running here, so each event must have reached the file by the time Event
  // returned.
  std::ifstream in(client.filePath());
  std::vector<nlohmann::json> lines;
  // Each line is a complete JSON object; parse throws on a broken one and fails the test.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["id"], "start");
  EXPECT_EQ(lines[1]["label"], "5");
  EXPECT_TRUE(lines[2]["attributes"].empty());
  EXPECT_EQ(lines[3]["attributes"]["from"], "HomePage");
}

TEST(UmSdkTest, CommonParametersAreFreshEmptyMaps) {
  engine::Runtime rt;
  EXPECT_TRUE(UmSdk::Instance().SetCommonParam1(3, 4).empty());
  EXPECT_TRUE(UmSdk::Instance().SetCommonParam(4).empty());
}

}  // namespace
