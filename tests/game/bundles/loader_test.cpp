/*
 * Drives bundle loaders through ordering, dependency linking, failure and the descrambling of what
 * was read. The first tests use bare loaders from Node, without a manager, and look at priorities
 * and ids alone. The others go through a manager on a package written to disk and advance it by
 * frames: a load with no open dependencies is started, queued and read in one frame and completes
 * in the next, which is where the small frame counts come from. The manager's reads list then
 * shows what was read and in which order.
 */
#include <gtest/gtest.h>

#include "engine/bundles/bytes_asset.h"
#include "game/bundles/miss_asset_bundle_loader.h"
#include "tests/game/bundles/manager_fixture.h"

namespace {

using namespace bundle_test;
using game::AssetBundleLoader;
using game::LoadState;

using LoaderTest = ManagerTest;

// A loader with dependencies set by hand, to watch the priority walk alone.
std::shared_ptr<AssetBundleLoader> Node(int prority,
                                        std::vector<std::shared_ptr<AssetBundleLoader>> deps = {}) {
  // No manager is involved, so a priority acts on this loader and the depLoaders given here and on
  // nothing else. It is set before the dependencies are attached, so building a tree doesn't pass
  // priorities down.
  auto loader = std::make_shared<game::MobileAssetBundleLoader>();
  loader->prority(prority);
  loader->depLoaders = std::move(deps);
  return loader;
}

TEST(LoaderPriority, RaisesOnlyWhatIsLower) {
  engine::Runtime rt;
  auto belowSeven = Node(1);
  auto seven = Node(7, {belowSeven});
  auto grandchild = Node(0);
  auto two = Node(2, {grandchild});
  auto top = Node(0, {two, seven});
  // two goes from 2 to 5 and passes that on to grandchild. seven is above 5 already, so the walk
  // turns back there and belowSeven keeps its 1, although 1 is lower than 5.
  top->prority(5);
  EXPECT_EQ(two->prority(), 5);
  EXPECT_EQ(grandchild->prority(), 5);
  EXPECT_EQ(seven->prority(), 7);
  EXPECT_EQ(belowSeven->prority(), 1);  // not looked at below the one at 7
  top->prority(0);                      // lowering touches this loader only
  EXPECT_EQ(two->prority(), 5);
  // A loop of dependencies ends: each step raises a priority.
  auto a = Node(0), b = Node(0, {a});
  a->depLoaders = std::vector{b};
  // a becomes 3 and raises b from 0 to 3; b then finds a at 3 already, and the walk stops.
  a->prority(3);
  EXPECT_EQ(b->prority(), 3);
  a->depLoaders->clear();  // break the ownership loop
}

TEST(LoaderOrder, HigherPriorityFirstThenFirstMade) {
  engine::Runtime rt;
  auto early = Node(1), late = Node(3), same = Node(1);
  EXPECT_LT(late->CompareTo(*early), 0);
  EXPECT_GT(early->CompareTo(*late), 0);
  EXPECT_LT(early->CompareTo(*same), 0);  // equal priority: the lower id
  EXPECT_EQ(early->CompareTo(*early), 0);
  EXPECT_LT(early->id(), same->id());
}

TEST(LoaderIds, StartFreshWithEachRuntime) {
  int32_t first = 0;
  {
    engine::Runtime rt;
    first = Node(0)->id();
    EXPECT_EQ(Node(0)->id(), first + 1);
  }
  engine::Runtime rt;
  EXPECT_EQ(Node(0)->id(), first);
}

TEST_F(LoaderTest, QueuedReadsFollowPriorityThenCreation) {
  pkg.Add({"One"}).Add({"Three"}).Add({"EqualA"}).Add({"EqualB"});
  Start();
  manager->Load("One", 1, nullptr);
  manager->Load("Three", 3, nullptr);
  // EqualB is asked for before EqualA but stands after it in the package, so the expected order
  // can come only from the order of the requests.
  manager->Load("EqualB", 0, nullptr);
  manager->Load("EqualA", 0, nullptr);
  Frames(2);
  EXPECT_EQ(manager->reads,
            (std::vector<std::string>{FileOf("Three"), FileOf("One"), FileOf("EqualB"), FileOf("EqualA")}));
}

TEST_F(LoaderTest, CompletedDependenciesAreLinkedAndTheDependentQueuedAtOnce) {
  pkg.Add({"D1"}).Add({"D2"}).Add({"Top", {"D1", "D2"}});
  Start();
  Catch d1, d2;
  manager->Load("D1", Into(d1));
  manager->Load("D2", Into(d2));
  // Both dependencies must be complete before Top is asked for. Otherwise Top would wait for them
  // and the single frame below would not be enough.
  Frames(2);
  ASSERT_TRUE(d1.record && d2.record);
  Catch top;
  manager->Load("Top", Into(top));
  Frames(1);  // started, queued and read in the same frame
  EXPECT_EQ(manager->reads.back(), FileOf("Top"));
  Frames(1);
  ASSERT_TRUE(top.record);
  EXPECT_EQ(top.record->deps->size(), 2u);
  EXPECT_TRUE(top.record->deps->count(d1.record) && top.record->deps->count(d2.record));
  EXPECT_EQ(d1.record->refCount(), 1);
  EXPECT_EQ(d2.record->refCount(), 1);
  // The link is kept backwards too, as a bundle name and not as a pointer, so a dependency knows
  // its dependent without owning it.
  EXPECT_EQ(*d1.record->depChildren, std::vector<std::string>{top.record->bundleName});
}

TEST_F(LoaderTest, DependencyWithoutARecordFailsInsideTheStart) {
  game::AssetBundleData top = TestPackage::RecordOf({"Top", {"D1"}});
  // D1 is dependency 0 and this name is dependency 1, which the last check of the test relies on.
  top.dependencies.push_back("no-such-record.kestrum");
  pkg.Add({"D1"}).AddRecord(top);
  // "Top" is listed by hand, so write its bundle file too.
  Start();
  std::vector<uint8_t> file = engine::BundleWriter("Top").Add("main", "bytes", "t").Build();
  game::RunTimeEncrypt::Apply(file, game::kDefaultBundleKey);
  TestPackage::WriteFile(pkg.BundleDir() / top.fullName, file);
  engine::LogCapture log;
  Catch c;
  auto loader = manager->Load("Top", Into(c));
  Frames(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Cant load AB : "));
  // The missing dependency reports its failure while Top is still being started. Top has to count
  // it as ended without queueing itself, because D1 isn't loaded yet.
  EXPECT_EQ(manager->reads, std::vector<std::string>{FileOf("D1")});  // waits for D1 only
  Frames(4);
  ASSERT_TRUE(c.record && c.record->bundle);
  EXPECT_EQ(c.record->deps->size(), 1u);  // the missing one has no link
  EXPECT_EQ(std::count(manager->reads.begin(), manager->reads.end(), top.fullName), 1);  // queued once
  ASSERT_TRUE(loader->depLoaders);
  EXPECT_TRUE(std::dynamic_pointer_cast<game::MissAssetBundleLoader>(loader->depLoaders->at(1)));
}

TEST_F(LoaderTest, FailedDependencyLeavesTheDependentLoading) {
  pkg.Add(TestBundle("Gone").Missing()).Add({"Top", {"Gone"}});
  Start();
  engine::LogCapture log;
  Catch c;
  manager->Load("Top", Into(c));
  Frames(5);
  ASSERT_TRUE(c.record && c.record->bundle);
  // A link needs a record and a failed dependency has none, so the set stays empty while Top's own
  // bundle loads.
  EXPECT_TRUE(c.record->deps->empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "_loadAssetBundleWww error:"));
  // The failed load has to count as ended as well, or the manager would stay in its loading state
  // and hold back unloading.
  EXPECT_FALSE(manager->isCurrentLoading());
}

TEST_F(LoaderTest, HandlersAddedLaterHearTheExistingResult) {
  pkg.Add({"A"}).Add(TestBundle("Bad").Missing());
  Start();
  auto good = manager->Load("A", nullptr);
  auto bad = manager->Load("Bad", nullptr);
  Frames(2);
  ASSERT_EQ(good->state, LoadState::State_Complete);
  ASSERT_EQ(bad->state, LoadState::State_Error);
  Record got;
  int goodCalls = 0, badCalls = 0;
  good->onComplete += game::LoadAssetCompleteHandler([&](const Record& r) {
    ++goodCalls;
    got = r;
  });
  bad->onComplete += game::LoadAssetCompleteHandler([&](const Record& r) {
    ++badCalls;
    EXPECT_FALSE(r);
  });
  // Start on a loader that has ended calls the new handlers before it returns, with the stored
  // record for good and with null for bad.
  good->Start();
  bad->Start();
  EXPECT_EQ(goodCalls, 1);
  EXPECT_EQ(got, good->bundleInfo);
  EXPECT_EQ(badCalls, 1);
  good->Start();  // handlers are cleared once called
  EXPECT_EQ(goodCalls, 1);
}

TEST_F(LoaderTest, APackageScrambledWithAnotherKeyIsOneClearError) {
  pkg.Add({"Assets.Shared"}).Add({"Assets.A.prefab", {"Assets.Shared"}}).Add({"Assets.B.prefab"});
  // XOR with a non-zero value gives a key that is sure to differ from the default. Start isn't
  // used here because it writes the package with the default key.
  pkg.Write(false, static_cast<uint8_t>(game::kDefaultBundleKey ^ 0x11));
  rt = std::make_unique<engine::Runtime>(pkg.Config());
  manager = engine::SceneObject::Create(AssetBundleManager::NAME)->AddComponent<CountingManager>();
  manager->Init([this] { ++inits; });
  Frames(1);
  engine::LogCapture log;
  Catch a, b;
  manager->Load("Assets.A.prefab", Into(a));
  manager->Load("Assets.B.prefab", Into(b));
  Frames(4);
  ASSERT_TRUE(a.record && b.record);  // the loads complete...
  EXPECT_FALSE(a.record->bundle);     // ...with no bundle
  EXPECT_FALSE(a.record->mainObject());
  EXPECT_FALSE(a.record->Instantiate());
  // The reads are A, B and the Assets.Shared bundle that A depends on. One of them gives the error
  // and the other two give the warnings counted below.
  EXPECT_EQ(manager->reads.size(), 3u);
  // One error says it: the other key, the first bundle read and where it was read from; the
  // others are named as warnings.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
  int alsoOtherKey = 0;
  for (const auto& line : log.Lines())
    alsoOtherKey +=
        line.level == engine::LogLevel::Warning && line.message.find("another key too") != std::string::npos;
  EXPECT_EQ(alsoOtherKey, 2);
  ASSERT_EQ(log.Lines().front().level, engine::LogLevel::Error);
  const std::string& error = log.Lines().front().message;
  // The part "(test/Assets." is common to the three bundles, so the check holds whichever of them
  // is read first.
  for (const std::string& part : {std::string("scrambled with another key"), std::string("wrong key"),
                                  std::string(game::kBundleKeySetting), std::string("(test/Assets."),
                                  "jar:file://" + pkg.root().string() + "!/assets/AssetBundles/"})
    EXPECT_NE(error.find(part), std::string::npos) << part << " in " << error;
}

TEST_F(LoaderTest, ADamagedBundleIsNamedWithWhatWasRead) {
  pkg.Add({"Assets.A.prefab"});
  Start();
  // Not a bundle under any key.
  TestPackage::WriteFile(pkg.BundleDir() / FileOf("Assets.A.prefab"),
                         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  engine::LogCapture log;
  Catch c;
  manager->Load("Assets.A.prefab", Into(c));
  Frames(2);
  ASSERT_TRUE(c.record);
  EXPECT_FALSE(c.record->bundle);
  const std::string expected = "Bundle " + FileOf("Assets.A.prefab") +
                               " (test/Assets.A.prefab) read from jar:file://" + pkg.root().string() +
                               "!/assets/AssetBundles/" + FileOf("Assets.A.prefab") +
                               " gives no bundle: not an asset bundle: wrong magic (wrong key or damaged)";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, expected)) << expected;
  EXPECT_FALSE(log.Contains("another key"));
}

TEST_F(LoaderTest, TheBundleKeepsTheRequestsBytesWithoutACopy) {
  pkg.Add({"Assets.A.prefab"});
  Start();
  auto loader =
      std::static_pointer_cast<game::MobileAssetBundleLoader>(manager->Load("Assets.A.prefab", nullptr));
  Frames(1);  // started, queued and its read begun
  // Holding the request here keeps it alive once the loader is done with it, so that its buffer
  // can still be looked at.
  const std::shared_ptr<engine::WebRequest> www = loader->_loadAssetBundleWww;
  ASSERT_TRUE(www);
  Frames(1);
  ASSERT_TRUE(loader->bundleInfo && loader->bundleInfo->bundle);
  // Descrambled in place and taken over: the request holds no second copy of the file.
  EXPECT_TRUE(www->isDone());
  EXPECT_TRUE(www->bytes().empty());
}

TEST_F(LoaderTest, KeyFromTheRuntimeSettingDescramblesItsBundles) {
  pkg.Add({"Assets.A.prefab"});
  pkg.Write(false, 0x42);
  rt = std::make_unique<engine::Runtime>(pkg.Config());
  // Set after the Runtime is built, since a new Runtime works out its own key, and before the
  // first load, which needs the key to descramble what it reads.
  game::RunTimeEncrypt::SetKey(0x42);
  manager = engine::SceneObject::Create(AssetBundleManager::NAME)->AddComponent<CountingManager>();
  manager->Init(nullptr);
  Frames(1);
  Catch c;
  manager->Load("Assets.A.prefab", Into(c));
  Frames(2);
  ASSERT_TRUE(c.record && c.record->bundle);
}

TEST_F(LoaderTest, TemplateBundleWithASharedFont) {
  // The shape of the page bundles: a page template whose font comes from the shared bundle.
  TestBundle shared("Assets.Shared");
  shared.assets = {{"font", "bytes", "glyphs"}};
  TestBundle page("Assets.Page", {"Assets.Shared"});
  page.assets = {{"Page", "template", R"({"name": "Page", "children": [{"name": "Title"}]})"},
                 {"ui/font", "ref", "Assets.Shared#font"}};
  pkg.Add(shared).Add(page);
  Start();
  Catch c;
  manager->Load("Assets.Page", Into(c));
  Frames(4);
  ASSERT_TRUE(c.record && c.record->bundle);
  engine::SceneObject* copy = c.record->Instantiate();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "Page");
  EXPECT_TRUE(copy->transform().Find("Title"));
  // The page holds only the reference Assets.Shared#font. The bytes come out of the shared bundle,
  // which is why that one has to be loaded as a dependency.
  auto font = c.record->LoadAsset<engine::BytesAsset>(copy, "ui/font");
  ASSERT_TRUE(font);
  EXPECT_EQ(std::string(font->bytes.begin(), font->bytes.end()), "glyphs");
  // This count is the page's link alone: making a copy of the page and loading the font through it
  // add nothing to the shared bundle.
  EXPECT_EQ(manager->GetBundleInfo("assets.shared")->refCount(), 1);
}

}  // namespace
