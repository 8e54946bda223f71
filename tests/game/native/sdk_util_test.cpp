// The bridge without a VM, as in the game on the desktop: nothing fails, nothing reaches Java.
#include "game/native/sdk_util.h"

#include <gtest/gtest.h>

#include "engine/native/java_vm.h"
#include "game/native/ad_video_id.h"
#include "game/native/callback_handler.h"
#include "tests/support/test_support.h"

namespace {

using game::SDKUtil;

TEST(SdkNoVmTest, ActivityCallsAreSkippedAndIsADLoadedIsFalse) {
  // An assertion, so the test stops here if a VM is present: everything below holds only without
  // one.
  ASSERT_FALSE(engine::JavaVm::Available());
  engine::Runtime rt;
  engine::LogCapture log;
  SDKUtil& sdk = SDKUtil::Instance();
  EXPECT_FALSE(sdk.IsADLoaded(21));  // before Init
  sdk.Init();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no Java VM"));
  EXPECT_FALSE(sdk.androidSDK.currentActivity);
  EXPECT_FALSE(sdk.IsADLoaded(static_cast<int32_t>(game::ADVideoID::OfflineCoin)));
  sdk.CallShake(300);
  sdk.ADRequest();
  sdk.ADShow(22);
  // An empty Java object stands in for the ad. The call is skipped, so it never needs a real one.
  sdk.ShowBanner({});
  sdk.RemoveBanner();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "广告请求................"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "广告展示................"));
  // A skipped call may warn but must not log an error, since running without a VM is a normal
  // state.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

TEST(SdkNoVmTest, SharingIsSkippedWithAWarningAndStillRecordsTheType) {
  engine::Runtime rt;
  engine::LogCapture log;
  SDKUtil& sdk = SDKUtil::Instance();
  // Init is not needed for sharing. The type is recorded first and the Java call skipped
  // afterwards, which is why it can be read back below.
  sdk.ShareFaceBook(game::ShareType::Continue);
  sdk.ShareMessenger("t", "c", "p");
  EXPECT_EQ(game::CallbackHandler::ShareType(), game::ShareType::Continue);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                           "no Java VM: com.kestrum.share.FacebookShareUtil.startShareFB is skipped"));
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Warning,
                   "no Java VM: com.kestrum.share.MessengerShareUtil.startShareMessenger is skipped"));
}

// With no activity the re-request is skipped, but the count still starts over.
TEST(SdkNoVmTest, TheThirdFailureStartsTheCountOverWithoutAnActivity) {
  engine::Runtime rt;
  SDKUtil& sdk = SDKUtil::Instance();
  for (int i = 0; i < 3; ++i) sdk.LoadAdFailCount(22);
  // at() throws when the key is missing, so this also proves that the entry is kept with 0 and not
  // erased.
  EXPECT_EQ(sdk.FailCount.at(22), 0);
  // The fourth failure is the first of a new round and gives 1.
  sdk.LoadAdFailCount(22);
  EXPECT_EQ(sdk.FailCount.at(22), 1);
}

TEST(SdkNoVmTest, EachRuntimeHasItsOwnFacadeAndShareType) {
  {
    // This runtime ends with the block, and its failure count and share type must go with it. The
    // next runtime starts with an empty map and ShareType::None, not with HomePage.
    engine::Runtime rt;
    SDKUtil::Instance().LoadAdFailCount(21);
    SDKUtil::Instance().ShareFaceBook(game::ShareType::HomePage);
  }
  engine::Runtime rt;
  EXPECT_TRUE(SDKUtil::Instance().FailCount.empty());
  EXPECT_EQ(game::CallbackHandler::ShareType(), game::ShareType::None);
}

// Called directly (as the ad library would on the main thread), the callbacks act at once.
TEST(SdkNoVmTest, CallbacksOnTheMainThreadActAtOnce) {
  engine::Runtime rt;
  engine::LogCapture log;
  SDKUtil& sdk = SDKUtil::Instance();
  sdk.Init();
  sdk.LoadAdFailCount(23);
  // Made on the test's own thread, so the call is not queued for a frame: both log lines and the
  // reset from 1 to 0 are there as soon as it returns.
  sdk.mSDKCallbackListener.onAdRewarded(23);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Sussece To Show OfflineCoin Video23"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "--激励视频播放完毕--id=23"));
  EXPECT_EQ(sdk.FailCount.at(23), 0);
}

// Placement ids and share types are a contract with the native side.
TEST(SdkNoVmTest, EnumerationValues) {
  using game::ADVideoID;
  using game::ShareType;
  // The numbers are written out so that reordering or inserting an enumerator fails here. Other
  // tests pass the same ids as plain integers.
  const std::pair<ADVideoID, int32_t> ids[] = {{ADVideoID::None, 0},        {ADVideoID::Banner, 1},
                                               {ADVideoID::EnterOther, 11}, {ADVideoID::OfflineCoin, 21},
                                               {ADVideoID::Death, 22},      {ADVideoID::EndCoin, 23},
                                               {ADVideoID::WeaponLvMax, 24}};
  for (const auto& [id, value] : ids) EXPECT_EQ(static_cast<int32_t>(id), value);
  const std::pair<ShareType, int32_t> types[] = {
      {ShareType::None, 0}, {ShareType::HomePage, 1}, {ShareType::Continue, 2}, {ShareType::Clearing, 3}};
  for (const auto& [type, value] : types) EXPECT_EQ(static_cast<int32_t>(type), value);
}

}  // namespace
