// The bridge against a real JVM and Java stand-ins for the activity, the ad library and the two
// sharing classes (java/): what reaches Java, and what comes back from Java's threads.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/native/analytics_client.h"
#include "engine/native/java_class.h"
#include "game/native/callback_handler.h"
#include "game/native/sdk_util.h"
#include "tests/engine/native/jvm_test_environment.h"
#include "tests/support/test_support.h"

namespace {

using engine::JavaClass;
using engine::JavaObject;
using engine::JavaValue;
using game::SDKUtil;
using Calls = std::vector<std::string>;

// Initialised at namespace scope, so the call is made before the tests run. The pointer is not
// read later; the variable is there to hold the result of that call.
const auto* kJvm = testing_support::AddJvmEnvironment({KESTRUM_TEST_CLASSES});

// Only the data folder is set. The tests that write a native.json put it in this folder, so it
// must be the same path they use.
engine::RuntimeConfig InFolder(const std::filesystem::path& dir) {
  engine::RuntimeConfig config;
  config.dataDir = dir.string();
  return config;
}

class SdkJvmTest : public ::testing::Test {
 protected:
  // Members are initialised before the constructor body, so the runtime already exists here.
  // GoogleTest builds a new fixture for each test, so a test that uninstalls or replaces the
  // activity does not affect the next one.
  SdkJvmTest() { StandIn("com.kestrum.player.StandInActivity").CallStatic("install"); }

  static JavaClass StandIn(const char* name) { return JavaClass::Find(name); }

  // The calls the stand-ins received since the last look.
  static std::vector<std::string> TakeCalls() {
    std::vector<std::string> out;
    // The record comes back as one string with a call per line. When nothing was called no line is
    // read and the result equals Calls{}, which is how tests assert silence.
    std::istringstream lines(StandIn("com.kestrum.standin.Recorder").CallStatic<std::string>("take"));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
  }

  // Init itself makes a recorded call, ADSDKInit. It is taken out of the record here so that a
  // test compares only the calls it causes itself.
  SDKUtil& Started() {
    SDKUtil& sdk = SDKUtil::Instance();
    sdk.Init();
    TakeCalls();
    return sdk;
  }

  // Must stay above rt: members are initialised in declaration order, and the runtime's
  // initialiser reads this path.
  std::filesystem::path dataDir = testing_support::TempDir();
  engine::Runtime rt{InFolder(dataDir)};
};

TEST_F(SdkJvmTest, InitHandsTheProxyToTheAdLibraryAndStartsAnalyticsQuietly) {
  SDKUtil& sdk = SDKUtil::Instance();
  EXPECT_FALSE(sdk.androidSDK.currentActivity);
  sdk.Init();
  EXPECT_TRUE(sdk.androidSDK.currentActivity);
  EXPECT_EQ(TakeCalls(), (Calls{"ADSDKInit(AdRequestCallback)"}));
  EXPECT_TRUE(StandIn("com.kestrum.ads.StandInAdLibrary").CallStatic<bool>("callbackIsProxy"));
  auto& analytics = rt.Service<engine::AnalyticsClient>();
  EXPECT_TRUE(analytics.IsStarted());
  EXPECT_FALSE(analytics.IsLogEnabled());
}

TEST_F(SdkJvmTest, EveryNativeCallReachesJavaWithItsArguments) {
  SDKUtil& sdk = Started();
  const JavaObject ad = StandIn("com.kestrum.ads.Ad").CallStatic<JavaObject>("named", "x");
  // The expected text carries the Java type of each argument as well as its value, so an int
  // passed where a long is due fails the comparison.
  struct Case {
    const char* what;
    std::function<void()> call;
    Calls arrived;
  };
  // 5000000000 does not fit in 32 bits. Cut down to an int it would arrive as 705032704, so the
  // first case proves the full width is kept.
  const Case cases[] = {
      {"CallShake", [&] { sdk.CallShake(int64_t{5000000000}); }, {"showVibratorNoDelay(long 5000000000)"}},
      {"ADRequest", [&] { sdk.ADRequest(); }, {"Request()"}},
      {"ADShow", [&] { sdk.ADShow(21); }, {"ShowAD(int 21)"}},
      {"IsADLoaded", [&] { sdk.IsADLoaded(22); }, {"isLoadedAD(int 22)"}},
      {"ShowBanner", [&] { sdk.ShowBanner(ad); }, {"addBanner(Ad x)"}},
      {"RemoveBanner", [&] { sdk.RemoveBanner(); }, {"removeBanner()"}},
      {"LoadAdFailToRequest", [&] { sdk.androidSDK.LoadAdFailToRequest(23); }, {"request(int 23)"}},
      {"CallAndroidMethod",
       [&] {
         // The C++ type of each element selects the Java type that is recorded. The shift is done
         // on an int64_t because 1 << 33 would overflow a 32-bit int; the result is 8589934592.
         const JavaValue args[] = {"s", int32_t{-1}, int64_t{1} << 33, true, ad};
         sdk.androidSDK.CallAndroidMethod("custom", args);
       },
       {"custom(String s, int -1, long 8589934592, boolean true, Ad x)"}},
      {"ShareFaceBook",
       [&] { sdk.ShareFaceBook(game::ShareType::HomePage); },
       {"startShareFB(String hello)"}},
      {"ShareMessenger",
       [&] { sdk.ShareMessenger("标题", "c", "p"); },
       {"startShareMessenger(String 标题, String c, String p)"}},
  };
  // TakeCalls empties the record each round, so a case sees only its own calls, and an unexpected
  // extra call fails it too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(TakeCalls(), c.arrived);
  }
}

TEST_F(SdkJvmTest, IsADLoadedAnswersWhatTheActivitySays) {
  SDKUtil& sdk = Started();
  // Only placement 21 is marked as loaded. Asking for 22 as well shows that the id is passed on
  // and that the answer is not a constant.
  StandIn("com.kestrum.player.StandInActivity").CallStatic("setLoaded", int32_t{21});
  EXPECT_TRUE(sdk.IsADLoaded(21));
  EXPECT_FALSE(sdk.IsADLoaded(22));
}

TEST_F(SdkJvmTest, ARewardFromAnAdLibraryThreadReachesSDKUtilOnTheMainThread) {
  engine::LogCapture log;
  SDKUtil& sdk = Started();
  // Two failures stay one short of the third, which would request again, and give the reward a
  // count to clear.
  sdk.LoadAdFailCount(22);
  sdk.LoadAdFailCount(22);
  // The callback logs at once on the library's thread, but its effect on the counts waits for the
  // main thread's next frame. The checks before and after RunFrame tell the two apart.
  StandIn("com.kestrum.ads.StandInAdLibrary").CallStatic("reward", int32_t{22});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Sussece To Show OfflineCoin Video22"));
  EXPECT_EQ(sdk.FailCount[22], 2);  // handed over, not yet run
  rt.RunFrame();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "--激励视频播放完毕--id=22"));
  EXPECT_EQ(sdk.FailCount[22], 0);
  // The reward set the count to 0, so these two bring it to 2 and nothing is requested. Had it
  // stayed at 2, the first of them would have been the third failure and request(int 22) would be
  // in the record.
  sdk.LoadAdFailCount(22);
  sdk.LoadAdFailCount(22);
  EXPECT_EQ(TakeCalls(), Calls{});
}

TEST_F(SdkJvmTest, ABannerLoadedOnAnAdLibraryThreadPassesThatVeryAdToAddBanner) {
  engine::LogCapture log;
  Started();
  // The first argument is the ad position, logged as adpos=1; the second is the name by which the
  // ad is recorded.
  StandIn("com.kestrum.ads.StandInAdLibrary").CallStatic("loadBanner", int32_t{1}, "banner-7");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "onAdLoadWithPos: banner-7 adpos=1"));
  EXPECT_EQ(TakeCalls(), Calls{});
  rt.RunFrame();
  EXPECT_EQ(TakeCalls(), (Calls{"addBanner(Ad banner-7)"}));
  // The record shows only the ad's name, and a different Ad called banner-7 would read the same.
  // This check compares the object itself.
  EXPECT_TRUE(StandIn("com.kestrum.player.StandInActivity").CallStatic<bool>("bannerIsLastAd"));
}

TEST_F(SdkJvmTest, TheOtherCallbacksAreLoggedAndForwarded) {
  engine::LogCapture log;
  SDKUtil& sdk = Started();
  std::vector<int32_t> refused;
  // Runs during RunFrame, on the test's own thread, so the vector it fills needs no lock.
  sdk.mSDKCallbackListener.OnAdDontRewarded = [&](int32_t reason) { refused.push_back(reason); };
  StandIn("com.kestrum.ads.StandInAdLibrary").CallStatic("reportOthers");
  // Checked before any frame has run: the log lines are written when Java calls, while the
  // forwarding below waits for RunFrame.
  for (const char* line :
       {"onAdDataFinish: data-ad", "onAdClicked: clicked-ad", "onAdFail: no fill", "no reward, reason=3"})
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, line)) << line;
  EXPECT_TRUE(refused.empty());
  rt.RunFrame();
  EXPECT_EQ(refused, (std::vector<int32_t>{3}));
  // An onAdFail report does not count as a load failure. The map has no entry at all, not even one
  // holding zero.
  EXPECT_TRUE(sdk.FailCount.empty());
  EXPECT_EQ(TakeCalls(), Calls{});
}

// Steps: "f<id>" counts a load failure, "r<id>" is a reward for the placement.
TEST_F(SdkJvmTest, FailureCountsRequestAgainOnEveryThirdFailure) {
  // The whole map is compared, so a placement that was reset must still be there with 0. A lone
  // reward for 21 therefore expects {21, 0}, not an empty map.
  struct Case {
    std::vector<std::string> steps;
    Calls requests;
    std::map<int32_t, int32_t> counts;
  };
  // Three failures of 22 count 1, 2, 3, then request and fall to 0; a fourth leaves 1. With a
  // reward after the second the count runs 1, 2, 0, 1, 2 and nothing is requested. In the
  // interleaved case 21 reaches three on the fifth step while 22 stands at 2, so each placement
  // has its own count.
  const Case cases[] = {
      {{"f22", "f22"}, {}, {{22, 2}}},
      {{"f22", "f22", "f22"}, {"request(int 22)"}, {{22, 0}}},
      {{"f22", "f22", "f22", "f22"}, {"request(int 22)"}, {{22, 1}}},
      {{"f22", "f22", "r22", "f22", "f22"}, {}, {{22, 2}}},
      {{"r21"}, {}, {{21, 0}}},
      {{"f21", "f22", "f21", "f22", "f21"}, {"request(int 21)"}, {{21, 0}, {22, 2}}},
      {{"f23", "f23", "f23", "f23", "f23", "f23"}, {"request(int 23)", "request(int 23)"}, {{23, 0}}},
  };
  for (const Case& c : cases) {
    // Each case needs empty counts, so it gets its own runtime. The facade belongs to the current
    // runtime and must be fetched after this line.
    engine::Runtime fresh(InFolder(testing_support::TempDir()));
    SDKUtil& sdk = SDKUtil::Instance();
    sdk.Init();
    TakeCalls();
    std::string trace;
    for (const std::string& step : c.steps) {
      trace += step + " ";
      // Everything after the first letter is the placement id: "f22" gives 22. Both calls are made
      // directly on the main thread, so no frame is needed before the checks.
      const int32_t id = std::stoi(step.substr(1));
      if (step[0] == 'f')
        sdk.LoadAdFailCount(id);
      else
        sdk.onAdRewarded(id);
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(TakeCalls(), c.requests);
    EXPECT_EQ(sdk.FailCount, c.counts);
  }
}

// Rewards from four ad-library threads while the main thread counts failures and runs frames:
// every reward arrives once, on the main thread, and the counts stay consistent.
TEST_F(SdkJvmTest, ConcurrentRewardsAreNeitherLostNorRacing) {
  // A thousand rewards each write log lines; the console is switched back on once the threads are
  // done.
  engine::Log::SetConsoleEnabled(false);
  SDKUtil& sdk = Started();
  int rewards = 0;
  // The handler passes the reward on to onAdRewarded itself so that the count is still reset. A
  // plain int is enough for the tally because handlers run on the main thread.
  sdk.mSDKCallbackListener.OnAdRewarded = [&](int32_t adpos) {
    ++rewards;
    sdk.onAdRewarded(adpos);
  };
  const JavaClass library = StandIn("com.kestrum.ads.StandInAdLibrary");
  // Four threads of 250 rewards each make the 1000 expected below. They reward placement 21 while
  // the loop counts failures on 22, so the rewards must not disturb the ten requests that 30
  // failures give.
  library.CallStatic("startRewards", int32_t{4}, int32_t{250}, int32_t{21});
  for (int i = 0; i < 30; ++i) {
    sdk.LoadAdFailCount(22);
    rt.RunFrame();
  }
  // Join first, then run one more frame: rewards posted after the loop's last frame are still
  // waiting, and only once the threads have ended is it certain that this frame delivers the rest.
  library.CallStatic("joinAll");
  rt.RunFrame();
  engine::Log::SetConsoleEnabled(true);
  EXPECT_EQ(rewards, 1000);
  EXPECT_EQ(sdk.FailCount[21], 0);
  EXPECT_EQ(sdk.FailCount[22], 0);  // 30 failures: ten requests, none left over
  EXPECT_EQ(TakeCalls().size(), 10u);
}

// The runtime goes while the ad library's threads still call back: calls in flight finish
// first, later ones find the proxy detached (the sanitizer build checks that nothing freed is
// touched).
TEST_F(SdkJvmTest, TheRuntimeMayGoWhileTheAdLibraryCallsBack) {
  engine::Log::SetConsoleEnabled(false);
  std::atomic<int> rewardLines{0};  // a LogCapture may not be read while other threads log
  // The sink runs on whichever thread logs, hence the atomic counter.
  const int sink = engine::Log::AddSink([&](const engine::LogRecord& r) {
    if (r.message.starts_with("Sussece")) rewardLines.fetch_add(1);
  });
  const JavaClass library = StandIn("com.kestrum.ads.StandInAdLibrary");
  {
    // Lives only to the end of the block, so it is destroyed while the library's threads are
    // running. The wait for 50 reward lines makes sure callbacks are under way, and with 3 threads
    // of 3000 there are normally many still to come.
    engine::Runtime fresh(InFolder(testing_support::TempDir()));
    SDKUtil::Instance().Init();
    library.CallStatic("startRewards", int32_t{3}, int32_t{3000}, int32_t{21});
    while (rewardLines.load() < 50) std::this_thread::yield();
  }
  // The threads must have ended before the sink is removed, because it refers to a local counter
  // of this test.
  library.CallStatic("joinAll");
  engine::Log::RemoveSink(sink);
  engine::Log::SetConsoleEnabled(true);
  EXPECT_TRUE(SDKUtil::Instance().FailCount.empty());  // the fixture's runtime saw none of it
}

TEST_F(SdkJvmTest, WithoutACurrentActivityEveryActivityCallIsSkipped) {
  engine::LogCapture log;
  // Must come before Init, which is where the current activity is fetched.
  StandIn("com.kestrum.player.StandInActivity").CallStatic("uninstall");
  SDKUtil& sdk = SDKUtil::Instance();
  sdk.Init();
  EXPECT_FALSE(sdk.androidSDK.currentActivity);
  EXPECT_FALSE(sdk.IsADLoaded(21));
  sdk.CallShake(100);
  sdk.ADRequest();
  sdk.ADShow(21);
  sdk.RemoveBanner();
  // The third failure reaches the request, which is skipped like the other calls, and the count
  // still goes back to 0.
  for (int i = 0; i < 3; ++i) sdk.LoadAdFailCount(22);
  EXPECT_EQ(TakeCalls(), Calls{});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "广告请求................"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "广告展示................"));
  EXPECT_EQ(sdk.FailCount[22], 0);
}

TEST_F(SdkJvmTest, NativeErrorsReachTheCaller) {
  SDKUtil& sdk = Started();
  // An exception thrown in Java comes out of the native call as a JavaError that carries the Java
  // message.
  try {
    sdk.ADShow(-1);
    FAIL() << "no JavaError";
  } catch (const engine::JavaError& e) {
    EXPECT_NE(std::string(e.what()).find("no placement -1"), std::string::npos) << e.what();
  }
}

// The type is recorded before the native call: a failing share still leaves it set.
TEST_F(SdkJvmTest, ShareFaceBookRecordsTheTypeBeforeCallingJava) {
  SDKUtil& sdk = SDKUtil::Instance();
  // Init is not called in this test: sharing goes through its own class and needs no activity.
  StandIn("com.kestrum.share.FacebookShareUtil").CallStatic("failNext", "share refused");
  EXPECT_THROW(sdk.ShareFaceBook(game::ShareType::Clearing), engine::JavaError);
  EXPECT_EQ(game::CallbackHandler::ShareType(), game::ShareType::Clearing);
  EXPECT_EQ(TakeCalls(), (Calls{"startShareFB(String hello)"}));
}

TEST_F(SdkJvmTest, TheSettingsFileNamesTheNativeClasses) {
  StandIn("com.kestrum.standin.OtherPlayer").CallStatic("install");
  // Written before the first Instance() call, by which time the settings are needed. The temporary
  // stream closes at the end of the statement, so the file is complete when it is read.
  std::ofstream(dataDir / "native.json")
      << R"({"playerActivityClass": "com.kestrum.standin.OtherPlayer", "currentActivityField": "activity"})";
  SDKUtil& sdk = SDKUtil::Instance();
  sdk.Init();
  sdk.ADShow(24);
  EXPECT_EQ(TakeCalls(), (Calls{"ADSDKInit(AdRequestCallback)", "ShowAD(int 24)"}));
}

TEST_F(SdkJvmTest, AMissingActivityClassIsAWarningAndTheCallsAreSkipped) {
  std::ofstream(dataDir / "native.json") << R"({"playerActivityClass": "com.kestrum.Missing"})";
  // The capture must be in place before Instance(): the warning about the class is expected there,
  // before Init is called.
  engine::LogCapture log;
  SDKUtil& sdk = SDKUtil::Instance();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "com.kestrum.Missing"));
  sdk.Init();
  sdk.ADShow(21);
  EXPECT_FALSE(sdk.IsADLoaded(21));
  // Even the ADSDKInit call made by Init is absent.
  EXPECT_EQ(TakeCalls(), Calls{});
}

}  // namespace
