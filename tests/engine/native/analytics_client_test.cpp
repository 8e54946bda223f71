// The analytics client writes one JSON object per event to analytics.jsonl in the data folder.
#include "engine/native/analytics_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/test_support.h"

namespace {

using engine::AnalyticsClient;
using nlohmann::json;

using testing_support::ReadJsonLines;

// Runs the analytics client inside a Runtime whose data folder lies under a temp directory, then
// judges it by the lines it left in analytics.jsonl and by what it logged. Every test builds its
// config here, constructs a Runtime from it and takes the client from that Runtime. Start has to
// come before Event, since earlier events are dropped. Tests that look at warnings or echoed
// events set up a LogCapture before the first client call, so nothing logged is missed.
engine::RuntimeConfig WithData(const std::filesystem::path& dir) {
  engine::RuntimeConfig config;
  config.dataDir = dir.string();
  return config;
}

TEST(AnalyticsClientTest, EventsBecomeJsonLines) {
  const auto dir = testing_support::TempDir() / "data";  // made by Start
  engine::Runtime rt(WithData(dir));
  auto& client = rt.Service<AnalyticsClient>();
  client.Start();
  client.Event("level_start");
  client.Event("level_end", "3");
  client.Event("share", {{"from", "HomePage"}, {"level", "4"}});

  EXPECT_EQ(client.filePath(), dir / "analytics.jsonl");
  // The client is still alive here, so an event has to be readable in the file once Event has
  // returned, not only after shutdown.
  const auto lines = ReadJsonLines(dir / "analytics.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["id"], "level_start");
  // An event sent without a label has no such key at all, rather than an empty string.
  EXPECT_FALSE(lines[0].contains("label"));
  EXPECT_TRUE(lines[0]["time_ms"].is_number_integer());
  EXPECT_EQ(lines[1]["label"], "3");
  EXPECT_EQ(lines[2]["attributes"], (json{{"from", "HomePage"}, {"level", "4"}}));
}

TEST(AnalyticsClientTest, AStartedClientAppendsToEarlierRuns) {
  const auto dir = testing_support::TempDir();
  // Each pass builds and destroys its own Runtime over the same folder, which stands for two runs
  // of a program. Truncating on open would leave only "second".
  for (const char* id : {"first", "second"}) {
    engine::Runtime rt(WithData(dir));
    auto& client = rt.Service<AnalyticsClient>();
    client.Start();
    // A repeated Start must neither add a line nor disturb the file; the count of 2 below covers
    // both.
    client.Start();
    client.Event(id);
  }
  const auto lines = ReadJsonLines(dir / "analytics.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["id"], "second");
}

TEST(AnalyticsClientTest, EventsBeforeStartOrWithoutIdAreDroppedWithOneWarning) {
  const auto dir = testing_support::TempDir();
  engine::Runtime rt(WithData(dir));
  engine::LogCapture log;
  auto& client = rt.Service<AnalyticsClient>();
  client.Event("early");
  client.Event("early", "again");
  client.Start();
  client.Event("");
  client.Event("");
  // Two early events give one warning and two empty ids give another, so four dropped events make
  // 2 warnings.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "'early' before the client started"));
  // Early events are not held back and written once Start is called.
  EXPECT_TRUE(ReadJsonLines(dir / "analytics.jsonl").empty());
}

TEST(AnalyticsClientTest, TheLoggingSwitchEchoesEvents) {
  engine::Runtime rt(WithData(testing_support::TempDir()));
  engine::LogCapture log;
  auto& client = rt.Service<AnalyticsClient>();
  client.Start();
  EXPECT_TRUE(client.IsLogEnabled());
  client.Event("loud");
  client.SetLogEnabled(false);
  client.Event("quiet");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "\"id\":\"loud\""));
  EXPECT_FALSE(log.Contains("quiet"));
}

// Labels come from anywhere; bytes that are not UTF-8 must not throw out of the JSON writer.
TEST(AnalyticsClientTest, TextThatIsNotUtf8IsReplaced) {
  const auto dir = testing_support::TempDir();
  engine::Runtime rt(WithData(dir));
  auto& client = rt.Service<AnalyticsClient>();
  client.Start();
  // The literal is split because "\xffb" would be read as one hex escape. The lone FF byte comes
  // back as U+FFFD, which is EF BF BD in UTF-8, with its neighbours intact.
  client.Event("bad", std::string("a\xff"
                                  "b"));
  // The quote and the newline must be escaped in the output; a raw newline would break the record
  // over two lines.
  client.Event("quote\"id", {{"k\n", "广告"}});
  const auto lines = ReadJsonLines(dir / "analytics.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["label"],
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lines[1]["id"], "quote\"id");
  EXPECT_EQ(lines[1]["attributes"]["k\n"], "广告");
}

TEST(AnalyticsClientTest, AnUnwritableDataFolderWarnsOnceAndDropsEvents) {
  const auto dir = testing_support::TempDir();
  // A regular file in the middle of the path makes creating the folder fail whatever rights the
  // test runs with.
  std::ofstream(dir / "file") << "not a folder";
  engine::Runtime rt(WithData(dir / "file" / "data"));
  engine::LogCapture log;
  auto& client = rt.Service<AnalyticsClient>();
  client.Start();
  client.Event("lost");
  client.Event("lost");
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot open"));
}

TEST(AnalyticsClientTest, EventsFromManyThreadsStayWholeLines) {
  const auto dir = testing_support::TempDir();
  engine::Runtime rt(WithData(dir));
  auto& client = rt.Service<AnalyticsClient>();
  client.Start();
  client.SetLogEnabled(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // 4 threads times 200 events gives the 800 lines expected after the joins.
      for (int i = 0; i < 200; ++i) client.Event("tick", std::to_string(t));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ReadJsonLines(dir / "analytics.jsonl").size(), 800u);
}

}  // namespace
