/*
 * Checks the record kept for one loaded bundle: what holds it, when it counts as unused, how it
 * hands out assets and copies, and what disposal gives back. Each test has its own runtime on a
 * fixed clock and builds its records over bundles written in memory. Two kinds of hold are
 * followed separately: users, held weakly and recounted by UpdateReference, and a plain counter,
 * which dependent records raise and lower. A record is unused only when it is ready, has no live
 * user, has a counter of zero or less and has outlived its minimum lifetime.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/bundles/asset_bundle.h"
#include "engine/bundles/bundle_writer.h"
#include "engine/bundles/bytes_asset.h"
#include "engine/scene/runtime.h"
#include "engine/serial/registry.h"
#include "engine/serial/template.h"
#include "game/bundles/asset_bundle_info.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/bundles/hash_set_pool.h"
#include "game/bundles/list_pool.h"
#include "tests/support/test_support.h"

namespace {

using game::AssetBundleInfo;

// Remembers where its object stood when it was created.
class PoseProbe : public engine::Component {
 public:
  // Starts at a place no test uses, so a probe whose Awake never ran cannot pass for one that was
  // placed.
  glm::vec3 awakePosition{-1.0f};
  static void Describe(engine::TypeBuilder<PoseProbe>&) {}

 protected:
  // Keeps the position as it is during creation; moving the object afterwards does not change it.
  void Awake() override { awakePosition = transform().position(); }
};

class RecordTest : public testing::Test {
 protected:
  void SetUp() override {
    // The bundled template names this component by its type string, so the type is registered
    // before any record is made.
    engine::ComponentRegistry::Global().Register<PoseProbe>("PoseProbe");
    rt.SetClock(std::make_unique<engine::FixedClock>(4.0));  // 0.25 s a frame: exact times
  }

  // A ready record over a bundle whose main asset is a template named "Page".
  std::shared_ptr<AssetBundleInfo> ReadyRecord(std::string loadPath = "page") {
    auto abi = std::make_shared<AssetBundleInfo>();
    abi->bundleName = loadPath;
    abi->bundle = engine::AssetBundle::LoadFromMemory(
        engine::BundleWriter(loadPath)
            .Add("Page", "template", R"({"name": "Page", "components": [{"type": "PoseProbe"}]})")
            .Add("data", "bytes", "xyz")
            .Build());
    // Without this the record would never report itself unused, however long it had been idle.
    abi->isReady(true);
    return abi;
  }

  engine::Runtime rt;
};

TEST_F(RecordTest, UsersAreHeldOnceAndWeakly) {
  auto abi = ReadyRecord();
  engine::SceneObject* user = engine::SceneObject::Create("user");
  engine::SceneObject* stranger = engine::SceneObject::Create("stranger");
  abi->Retain(user);
  abi->Retain(user);
  // Two calls with the same user make one entry, so a single release is enough to drop it.
  EXPECT_EQ(abi->UpdateReference(), 1);
  abi->Release(stranger);  // never registered: nothing changes
  EXPECT_EQ(abi->UpdateReference(), 1);
  abi->Release(user);
  EXPECT_EQ(abi->UpdateReference(), 0);
  // A destroyed user drops out at the next check without any release.
  abi->Retain(stranger);
  // Assets can be users as well as scene objects. The record does not keep the asset alive, so
  // resetting this pointer ends its use.
  auto asset = std::make_shared<engine::BytesAsset>();
  abi->Retain(asset);
  EXPECT_EQ(abi->UpdateReference(), 2);
  engine::Destroy(stranger);
  asset.reset();
  EXPECT_EQ(abi->UpdateReference(), 0);
  EXPECT_EQ(abi->refCount(), 0);  // users never touch the counter
}

TEST_F(RecordTest, AbsentUserIsAnError) {
  auto abi = ReadyRecord();
  // Accepts only this exception type with this exact message; an exception of another type escapes
  // the helper and fails the test.
  auto expectRefused = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Please set the user!");
    }
  };
  expectRefused([&] { abi->Retain(nullptr); });
  expectRefused([&] { abi->Require(nullptr); });
  expectRefused([&] { abi->Require(static_cast<engine::Component*>(nullptr), true); });
  // The asset exists, so the call gets as far as registering its user, and that is where it is
  // refused.
  expectRefused([&] { abi->LoadAsset<engine::BytesAsset>(nullptr, "data"); });
  engine::SceneObject* gone = engine::SceneObject::Create("gone");
  engine::Destroy(gone);
  // The pointer is not null here, but a destroyed object is treated just like an absent one.
  expectRefused([&] { abi->Retain(gone); });
  EXPECT_EQ(abi->UpdateReference(), 0);
  // Where no asset is found, nobody is registered, so an absent user goes unnoticed.
  EXPECT_FALSE(abi->LoadAsset<engine::BytesAsset>(nullptr, "missing"));
  // The main asset is a template, so the typed request comes back empty before the user matters.
  EXPECT_FALSE(abi->Require<engine::BytesAsset>(nullptr));
}

TEST_F(RecordTest, CounterIsUnboundedAndUnusedNeedsAllConditions) {
  auto abi = ReadyRecord();
  abi->Retain();
  abi->Retain();
  abi->Release();
  abi->Release();
  abi->Release();
  // Two retains and three releases: the counter goes below zero and is not clamped.
  EXPECT_EQ(abi->refCount(), -1);
  testing_support::RunFrames(rt, 30);  // 7.5 s
  EXPECT_TRUE(abi->isUnused());        // a negative counter still counts as nothing holding it
  abi->Retain();
  abi->Retain();
  EXPECT_FALSE(abi->isUnused());
  // Clears the counter, which stood at 1, so that the user retained next is the only thing holding
  // the record.
  abi->refCount(0);
  engine::SceneObject* user = engine::SceneObject::Create("user");
  abi->Retain(user);
  EXPECT_FALSE(abi->isUnused());  // a live user, whatever the counter
  abi->Release(user);
  // The user is gone and the counter is zero, so readiness is the one condition left to fail.
  abi->isReady(false);
  EXPECT_FALSE(abi->isUnused());  // never while not ready
}

TEST_F(RecordTest, MinimumLifetimeIsStrict) {
  auto abi = ReadyRecord();
  abi->_readyTime = 10.0f;
  // 60 frames of 0.25 s bring the clock to 15, exactly 5 s after the ready time, and that is not
  // yet enough. Two more frames make it 5.5 s, and the record may go.
  testing_support::RunFrames(rt, 60);
  ASSERT_EQ(engine::Time::time(), 15.0f);
  EXPECT_FALSE(abi->isUnused());
  testing_support::RunFrames(rt, 2);
  ASSERT_EQ(engine::Time::time(), 15.5f);
  EXPECT_TRUE(abi->isUnused());
  // Moves the ready time up to the present, so the record has to live through its minimum lifetime
  // again.
  abi->ResetLifeTime();
  EXPECT_EQ(abi->_readyTime, 15.5f);
  EXPECT_FALSE(abi->isUnused());
}

TEST_F(RecordTest, InstantiateFollowsTheActiveFlagAndNamesTheCopy) {
  auto abi = ReadyRecord();
  // The flag is written into the template before the copy is made from it, so it stays there until
  // another call writes it again.
  engine::SceneObject* hidden = abi->Instantiate(false);
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(hidden->activeSelf());
  EXPECT_EQ(hidden->name, "Page");
  auto tmpl = std::dynamic_pointer_cast<engine::Template>(abi->mainObject());
  ASSERT_TRUE(tmpl);
  EXPECT_EQ(tmpl->root["active"], false);  // the template keeps the flag
  engine::SceneObject* shown = abi->Instantiate();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->activeSelf());
  // The same template object as before the second call: all copies come from one shared template,
  // whose flag follows the latest request.
  EXPECT_EQ(tmpl->root["active"], true);
  EXPECT_EQ(shown->name, "Page");
  EXPECT_EQ(abi->UpdateReference(), 2);  // both copies are users
}

TEST_F(RecordTest, InstantiateAtAPlaceIsThereBeforeItsComponentsAreCreated) {
  auto abi = ReadyRecord();
  const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  engine::SceneObject* copy = abi->Instantiate(glm::vec3(1, 2, 3), turn, true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));
  // Two unit quaternions for the same turn have a dot product of 1, so this allows for rounding in
  // the rotation.
  EXPECT_NEAR(glm::dot(copy->transform().rotation(), turn), 1.0f, 1e-5f);
  // The probe saw the final position in Awake. If the copy were moved only after creation, it
  // would have recorded the template's own place.
  EXPECT_EQ(copy->GetComponent<PoseProbe>()->awakePosition, glm::vec3(1, 2, 3));
}

TEST_F(RecordTest, MainObjectAndTypedRequests) {
  auto abi = ReadyRecord();
  engine::SceneObject* user = engine::SceneObject::Create("user");
  EXPECT_FALSE(abi->Require<engine::BytesAsset>(user));  // the main asset is a template
  EXPECT_EQ(abi->UpdateReference(), 0);
  EXPECT_TRUE(abi->Require<engine::Template>(user));
  EXPECT_EQ(abi->UpdateReference(), 1);
  auto* probe = user->AddComponent<PoseProbe>();
  // Drops the hold from the typed request, so the next one is taken through the component alone.
  abi->Release(user);
  EXPECT_TRUE(abi->Require(probe, true));  // the component's scene object is the user
  // Releasing the scene object undoes a hold taken through its component, which shows that the
  // object was what got registered.
  abi->Release(user);
  EXPECT_EQ(abi->UpdateReference(), 0);
  auto data = abi->LoadAsset<engine::BytesAsset>(user, "data");
  ASSERT_TRUE(data);
  EXPECT_EQ(abi->UpdateReference(), 1);
  // The name is found, but the asset holds bytes, so asking for a template gives nothing.
  EXPECT_FALSE(abi->LoadAsset<engine::Template>(user, "data"));

  // No bundle, or a bundle without assets: no main object, and nothing to instantiate.
  AssetBundleInfo empty;
  empty.isReady(true);
  EXPECT_FALSE(empty.mainObject());
  EXPECT_FALSE(empty.Instantiate());
  auto bare = ReadyRecord("other");
  bare->bundle = engine::AssetBundle::LoadFromMemory(engine::BundleWriter("bare").Build());
  EXPECT_FALSE(bare->mainObject());
  auto bytesMain = ReadyRecord("bx");
  bytesMain->bundle =
      engine::AssetBundle::LoadFromMemory(engine::BundleWriter("b").Add("x", "bytes", "1").Build());
  EXPECT_TRUE(bytesMain->mainObject());
  EXPECT_FALSE(bytesMain->Instantiate());  // not a template: nothing made, nobody registered
  EXPECT_EQ(bytesMain->UpdateReference(), 0);
}

TEST_F(RecordTest, DisposeLowersEachDependencyOnceAndNotifies) {
  auto a = ReadyRecord("a"), b = ReadyRecord("b"), top = ReadyRecord("top"), other = ReadyRecord("other");
  top->AddDependency(a);
  top->AddDependency(a);  // the same target twice: counted once
  top->AddDependency(b);
  top->AddDependency(nullptr);
  other->AddDependency(a);
  // One from top, despite the repeated call, and one from other. The null dependency is ignored.
  EXPECT_EQ(a->refCount(), 2);
  // A dependency also lists the names of the records that depend on it, in the order they were
  // added.
  EXPECT_EQ(*a->depChildren, (std::vector<std::string>{"top", "other"}));
  int notified = 0;
  top->onUnloaded = game::OnUnloadedHandler([&](AssetBundleInfo& abi) {
    EXPECT_EQ(&abi, top.get());
    ++notified;
  });
  auto mainAsset = top->mainObject();
  // Disposal lowers the counter of a from 2 to 1 and of b from 1 to 0, and takes this record's
  // name off both lists.
  top->Dispose();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(a->refCount(), 1);
  EXPECT_EQ(b->refCount(), 0);
  EXPECT_EQ(*a->depChildren, std::vector<std::string>{"other"});
  EXPECT_TRUE(b->depChildren->empty());
  EXPECT_FALSE(top->bundle);
  EXPECT_FALSE(top->deps || top->depChildren || top->references);
  EXPECT_TRUE(mainAsset);  // loaded objects outlive the unload
  // A second round of lowering would bring a down to 0 although other still depends on it.
  top->Dispose();          // once only
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(a->refCount(), 1);
}

TEST_F(RecordTest, CollectionsGoBackToThePools) {
  auto& lists = game::ListPool<std::string>::Pool();
  {
    auto abi = ReadyRecord();
    // A live record has one string list on loan from the pool.
    EXPECT_EQ(lists.countActive(), 1);
    abi->Dispose();
    EXPECT_EQ(lists.countActive(), 0);
  }
  auto again = ReadyRecord();
  // The second record got the list that the first gave back, so the number ever created stays at
  // one.
  EXPECT_EQ(lists.countAll, 1);  // warm pools make no new collections
}

TEST_F(RecordTest, UnloadLogLineWhenSwitchedOn) {
  engine::LogCapture log;
  auto abi = ReadyRecord();
  abi->data = std::make_shared<game::AssetBundleData>();
  abi->data->debugName = "ui/page";
  abi->data->compositeType = game::AssetBundleExportType::RootAsset;
  abi->UnloadBundle();
  EXPECT_FALSE(log.Contains("Unload : "));  // off by default
  // The switch is static, so it applies to every record and not just the next one.
  game::AssetBundleManager::enableLog(true);
  abi = ReadyRecord("again");
  abi->data = std::make_shared<game::AssetBundleData>();
  abi->data->debugName = "ui/page";
  abi->data->compositeType = game::AssetBundleExportType::RootAsset;
  abi->UnloadBundle();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Unload : RootAsset >> ui/page"));
  abi = ReadyRecord("odd");
  abi->data = std::make_shared<game::AssetBundleData>();
  abi->data->debugName = "odd";
  // A value outside the named types is logged as its number.
  abi->data->compositeType = static_cast<game::AssetBundleExportType>(5);
  abi->UnloadBundle();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Unload : 5 >> odd"));
}

}  // namespace
