/*
 * Exercises the bundle manager from the reading of dep.all to the unloading of bundles, on
 * packages written to disk. Control moves by frames: Init and Load return before their result is
 * known, and the handlers are called from a later frame. The tests therefore ask, advance a
 * counted number of frames, then compare handler calls, log lines and the manager's list of reads.
 * Those about unloading add 360 idle frames to take records past their minimum lifetime. Where
 * dep.all or the package has to be damaged, that is done before the Runtime is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/bundles/bytes_asset.h"
#include "tests/game/bundles/manager_fixture.h"

namespace {

using namespace bundle_test;

TEST_F(ManagerTest, InitCompletesOnceInALaterFrame) {
  pkg.Add({"Assets.A.prefab"});
  pkg.Write();
  rt = std::make_unique<engine::Runtime>(pkg.Config());
  // Instance makes the manager on the first call and returns the same one afterwards. It stands in
  // for Start, which would itself run the frames that this test wants to count.
  AssetBundleManager* m = AssetBundleManager::Instance();
  EXPECT_EQ(m->gameObject().name, "AssetBundleManager");
  EXPECT_EQ(AssetBundleManager::Instance(), m);
  m->Init([this] { ++inits; });
  EXPECT_EQ(inits, 0);  // never inside Init: the file is read by a request seen in the next frame
  Frames(1);
  EXPECT_EQ(inits, 1);
  ASSERT_TRUE(m->depInfoReader());
  EXPECT_EQ(m->GetAssetBundleFullName("assets.a.prefab"), FileOf("Assets.A.prefab"));
  Frames(3);
  EXPECT_EQ(inits, 1);
  // The stored action is cleared after its call, so the three extra frames have nothing left to
  // run.
  EXPECT_FALSE(m->_initCallback);
}

TEST_F(ManagerTest, MissingDepFileIsLoggedAndInitStillCompletes) {
  pkg.Add({"Assets.A.prefab"});
  engine::LogCapture log;
  // The package is written without dep.all. Init has to complete all the same, because a caller
  // that waits for its action would otherwise wait for ever.
  Start(false, /*withDep=*/false);
  // The game's long-standing line first, then what was read and why it failed.
  const std::string expected = (pkg.root() / "data" / "AssetBundles" / "dep.all").string() +
                               " not exist! (read " + "jar:file://" + pkg.root().string() +
                               "!/assets/AssetBundles/dep.all: ";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, expected)) << expected;
  EXPECT_FALSE(manager->depInfoReader());
  EXPECT_FALSE(manager->GetAssetBundleFullName("assets.a.prefab"));
  // Every load then fails as a missing bundle.
  Catch c;
  manager->Load("Assets.A.prefab", Into(c));
  // One frame is enough: with no records the load fails at its start and nothing is read.
  Frames(1);
  EXPECT_EQ(c.calls, 1);
  EXPECT_FALSE(c.record);
}

TEST_F(ManagerTest, SecondInitBeforeTheFirstEndsRunsOnlyTheLastAction) {
  pkg.Add({"Assets.A.prefab"});
  pkg.Write();
  rt = std::make_unique<engine::Runtime>(pkg.Config());
  AssetBundleManager* m = AssetBundleManager::Instance();
  int a = 0, b = 0;
  m->Init([&] { ++a; });
  // The second action takes the place of the first, which is dropped without a call. Four frames
  // leave time for a call too many to show up.
  m->Init([&] { ++b; });
  Frames(4);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST_F(ManagerTest, BrokenDepFileKeepsEarlierRecordsAndCompletes) {
  pkg.Add({"Assets.A.prefab"}).Add({"Assets.B.prefab"});
  pkg.Write(/*binary=*/true);
  std::vector<uint8_t> dep = engine::ReadFileBytes((pkg.BundleDir() / "dep.all").string()).value();
  // Records are taken in order, so A is complete before the cut is reached and can be kept.
  dep.resize(dep.size() - 3);  // the second record breaks off
  TestPackage::WriteFile(pkg.BundleDir() / "dep.all", dep);
  rt = std::make_unique<engine::Runtime>(pkg.Config());
  engine::LogCapture log;
  AssetBundleManager* m = AssetBundleManager::Instance();
  m->Init([this] { ++inits; });
  Frames(2);
  EXPECT_EQ(inits, 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "dep.all is broken"));
  EXPECT_TRUE(m->GetAssetBundleFullName("assets.a.prefab"));
  // The reader exists in spite of the error; what it lacks is the record that was cut.
  EXPECT_FALSE(m->depInfoReader()->GetAssetBundleInfo(FileOf("Assets.B.prefab")));
}

// One dep.all that can't be read in full, with the piece of error text that tells its kind of
// damage.
struct BadDep {
  const char* name;
  std::string bytes;     // dep.all as read
  const char* expected;  // in the error that names it
};

// gtest finds this function by its name and prints the label of the case in place of the raw bytes
// of the struct.
void PrintTo(const BadDep& c, std::ostream* os) {
  *os << c.name;
}

class UnreadableDepFile : public ManagerTest, public testing::WithParamInterface<BadDep> {};

TEST_P(UnreadableDepFile, IsNamedWithWhatItHolds) {
  pkg.Add({"Assets.A.prefab"});
  pkg.Write();
  TestPackage::WriteFile(pkg.BundleDir() / "dep.all", {GetParam().bytes.begin(), GetParam().bytes.end()});
  rt = std::make_unique<engine::Runtime>(pkg.Config());
  engine::LogCapture log;
  AssetBundleManager* m = AssetBundleManager::Instance();
  m->Init([this] { ++inits; });
  Frames(2);
  EXPECT_EQ(inits, 1);
  const std::string location = "jar:file://" + pkg.root().string() + "!/assets/AssetBundles/dep.all";
  // The reason and the location have to stand in the same error line; two lines with one half each
  // don't count.
  bool named = false;
  for (const auto& line : log.Lines())
    named |= line.level == engine::LogLevel::Error &&
             line.message.find(GetParam().expected) != std::string::npos &&
             line.message.find(location) != std::string::npos;
  EXPECT_TRUE(named) << GetParam().expected;
  // Having no reader and having a reader without this record are both accepted, since a file that
  // breaks off inside a record can still leave a reader behind.
  EXPECT_FALSE(m->depInfoReader() && m->depInfoReader()->GetAssetBundleInfo(FileOf("Assets.A.prefab")));
}

// Short holds the letters A, B, D, which are the bytes 41 42 44 of its message. The literal of
// ByteOrderMark is split in two because a hex escape runs on over any hex digits that follow:
// joined, the escape for BF would swallow the A, B and D after it. The labels become part of the
// test names, so they have to be unique and made of plain letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableDepFile,
    testing::Values(BadDep{"Empty", "", "dep.all is not a dependency file: it is empty"},
                    BadDep{"Short", "ABD", "it starts with the bytes 41 42 44, 3 bytes in all"},
                    BadDep{"Random", "\x12\x34\x56\x78\x9A\xBC", "it starts with the bytes 12 34 56 78"},
                    BadDep{"ByteOrderMark",
                           "\xEF\xBB\xBF"
                           "ABDT\r\nx\n",
                           "byte-order mark"},
                    BadDep{"OtherForm", "ABDX\r\nx\n",
                           "dep.all is not a dependency file: it starts with the bytes 41 42 44 58"},
                    BadDep{"CutRecord", "ABDT\r\nd\nf\ns", "dep.all is broken"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ManagerTest, DepFileInADamagedPackageNamesTheRealError) {
  const std::filesystem::path zip = pkg.root() / "damaged.zip";
  // Starts like a zip entry, with P, K, 3, 4, but holds no directory in which a file could be
  // looked up.
  TestPackage::WriteFile(zip, {'P', 'K', 3, 4, 0, 0, 0, 0});
  engine::RuntimeConfig config = pkg.Config();
  // Only the package path is changed. The rest of the config stays, so the expected line still
  // names the usual data folder.
  config.packagePath = zip.string();
  rt = std::make_unique<engine::Runtime>(config);
  engine::LogCapture log;
  AssetBundleManager::Instance()->Init([this] { ++inits; });
  Frames(2);
  EXPECT_EQ(inits, 1);
  const std::string line = (pkg.root() / "data" / "AssetBundles" / "dep.all").string() +
                           " not exist! (read jar:file://" + zip.string() + "!/assets/AssetBundles/dep.all: ";
  ASSERT_TRUE(log.Contains(engine::LogLevel::Error, line)) << line;
  // ... followed by the package's own error.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, line + "'" + zip.string() + "'"));
}

TEST_F(ManagerTest, LoadsInPriorityOrder) {
  pkg.Add({"P0"}).Add({"P2"}).Add({"P1"});
  Start();
  std::vector<std::string> order;
  // The requests come with priorities 0, 2, 1, so neither their order nor its reverse gives the
  // expected 2, 1, 0. Each handler takes its own copy of the path, because it runs after the loop
  // has ended.
  for (auto [path, prio] : {std::pair{"P0", 0}, {"P2", 2}, {"P1", 1}})
    manager->Load(path, prio, [&order, p = std::string(path)](const Record& r) {
      EXPECT_TRUE(r && r->bundle);
      order.push_back(p);
    });
  Frames(2);
  EXPECT_EQ(order, (std::vector<std::string>{"P2", "P1", "P0"}));
  EXPECT_EQ(manager->reads, (std::vector<std::string>{FileOf("P2"), FileOf("P1"), FileOf("P0")}));
  EXPECT_FALSE(manager->isCurrentLoading());
}

TEST_F(ManagerTest, TwoLoadsInOneFrameShareOneLoaderAndOneRead) {
  pkg.Add({"Assets.A.prefab"});
  Start();
  Catch first, second;
  auto l1 = manager->Load("Assets.A.prefab", Into(first));
  // Letter case doesn't matter in a path, so this is the same load asked for again: its handler
  // joins the loader that is already waiting.
  auto l2 = manager->Load("assets.a.PREFAB", Into(second));
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(first.calls + second.calls, 0);  // never from inside Load
  Frames(2);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  ASSERT_TRUE(first.record);
  EXPECT_EQ(first.record, second.record);
  EXPECT_EQ(manager->reads.size(), 1u);
  auto payload = first.record->LoadAsset<engine::BytesAsset>(&manager->gameObject(), "main");
  ASSERT_TRUE(payload);
  EXPECT_EQ(std::string(payload->bytes.begin(), payload->bytes.end()), "payload");
  // The record is found by the path in any letter case.
  EXPECT_EQ(manager->GetBundleInfo("ASSETS.A.PREFAB"), first.record);
  Frames(4);
  EXPECT_EQ(first.calls, 1);
}

TEST_F(ManagerTest, LoweringThePriorityKeepsTheDependenciesRaised) {
  pkg.Add({"Dep"}).Add({"Top", {"Dep"}});
  Start();
  Catch a, b;
  auto loader = manager->Load("Top", 5, Into(a));
  manager->Load("Top", 0, Into(b));
  // The later call sets the priority even though it is lower. No dependency loaders exist yet, so
  // the earlier 5 leaves no trace in them.
  EXPECT_EQ(loader->prority(), 0);
  Frames(1);  // the start builds the dependency loaders and raises them to the loader's priority
  ASSERT_TRUE(loader->depLoaders);
  EXPECT_EQ(loader->depLoaders->at(0)->prority(), 0);
  // Raised first, lowered after the dependencies exist: they keep the raised value.
  loader->prority(5);
  loader->prority(0);
  EXPECT_EQ(loader->depLoaders->at(0)->prority(), 5);
  Frames(4);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
}

TEST_F(ManagerTest, LoadingAgainAnswersNextFrameWithTheSameRecord) {
  pkg.Add({"Assets.A.prefab"});
  Start();
  Catch c;
  manager->Load("Assets.A.prefab", Into(c));
  Frames(2);
  ASSERT_TRUE(c.record);
  const Record first = c.record;
  // Copied now, because loading again changes the time in this same record.
  const float firstReady = first->_readyTime;
  EXPECT_EQ(firstReady, engine::Time::time());
  const int32_t remain = manager->_requestRemain;
  Frames(10);
  Catch again;
  manager->Load("Assets.A.prefab", Into(again));
  const uint64_t asked = engine::Time::frameCount();
  Frames(1);
  EXPECT_EQ(again.calls, 1);
  EXPECT_EQ(again.frame, asked + 1);
  EXPECT_EQ(again.record, first);
  // The second load begins no read, yet its report still adds one, so the count ends one above
  // where it stood.
  EXPECT_EQ(manager->_requestRemain, remain + 1);  // every report gives a read back
  EXPECT_GT(first->_readyTime, firstReady);        // the lifetime starts again
  EXPECT_EQ(manager->reads.size(), 1u);
}

TEST_F(ManagerTest, MissingBundleFailsNextFrameWithAnEmptyNameAndWhatWasAskedFor) {
  pkg.Add({"Assets.A.prefab"});
  Start();
  engine::LogCapture log;
  Catch c;
  manager->Load("Assets.Nothing.prefab", Into(c));
  Frames(1);
  EXPECT_EQ(c.calls, 1);
  EXPECT_FALSE(c.record);
  // The empty name, then what was asked for and why nothing was found.
  const std::string expected =
      "Cant load AB :  (no record in dep.all for \"Assets.Nothing.prefab\", bundle file " +
      FileOf("Assets.Nothing.prefab") + ")";
  // The whole message is compared, not a part of it: the two spaces after the colon are where the
  // empty name stands.
  bool exact = false;
  for (const auto& line : log.Lines())
    exact |= line.level == engine::LogLevel::Warning && line.message == expected &&
             line.context == "AssetBundleManager";
  EXPECT_TRUE(exact) << expected;
  EXPECT_FALSE(manager->isCurrentLoading());
}

TEST_F(ManagerTest, UnreadableBundleFileFailsAndStaysFailed) {
  pkg.Add(TestBundle("Assets.A.prefab").Missing());
  Start();
  engine::LogCapture log;
  Catch c;
  manager->Load("Assets.A.prefab", Into(c));
  Frames(2);
  EXPECT_EQ(c.calls, 1);
  EXPECT_FALSE(c.record);
  const std::string file = FileOf("Assets.A.prefab");
  // The failed read is told twice, as a warning with the bundle's file name and as an error with
  // the full location.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Cant load AB : " + file));
  const std::string location = "jar:file://" + pkg.root().string() + "!/assets/AssetBundles/" + file;
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "_loadAssetBundleWww error:" + location));
  Catch later;
  // The loader keeps its failed state, so this load is answered at its start, within one frame,
  // and with null.
  manager->Load("Assets.A.prefab", Into(later));
  Frames(1);
  EXPECT_EQ(later.calls, 1);
  EXPECT_FALSE(later.record);
  EXPECT_EQ(manager->reads.size(), 1u);  // failed for good: not read again
}

TEST_F(ManagerTest, UnloadingWaitsWhileLoading) {
  pkg.Add({"Old"}).Add({"New"});
  Start();
  Catch old;
  manager->Load("Old", Into(old));
  // Two frames to load and 360 to age. Nobody retains Old, so from here on only a load in progress
  // can keep it.
  Frames(2 + 6 * 60);  // well past the minimum lifetime
  ASSERT_TRUE(old.record && old.record->isUnused());
  Catch fresh;
  manager->Load("New", Into(fresh));
  // New has only been asked for and not started, and that already counts as loading for both forms
  // of the call.
  manager->UnloadUnusedBundle(false);
  manager->UnloadUnusedBundle(true);
  Frames(1);
  ASSERT_TRUE(manager->isCurrentLoading());
  manager->UnloadUnusedBundle(true);
  EXPECT_TRUE(manager->GetBundleInfo("Old"));
  Frames(1);
  EXPECT_FALSE(manager->isCurrentLoading());
  // With no load left in progress, Old goes. New became ready in the last frame and stays because
  // of its age alone.
  manager->CheckUnusedBundle();
  EXPECT_FALSE(manager->GetBundleInfo("Old"));
  EXPECT_TRUE(manager->GetBundleInfo("New"));  // too young
}

TEST_F(ManagerTest, UnloadsAtMostTwentyPerCall) {
  for (int i = 0; i < 25; ++i) pkg.Add({"B" + std::to_string(i)});
  Start();
  // A null handler is allowed. The records stay loaded without one, because the manager itself
  // holds them.
  for (int i = 0; i < 25; ++i) manager->Load("B" + std::to_string(i), nullptr);
  Frames(2);
  ASSERT_EQ(manager->_loadedAssetBundle.size(), 25u);
  Frames(6 * 60);
  // Of the 25 records this call takes 20 and leaves 5; the next call takes those.
  manager->UnloadUnusedBundle(false);
  EXPECT_EQ(manager->_loadedAssetBundle.size(), 5u);
  manager->UnloadUnusedBundle(false);
  EXPECT_TRUE(manager->_loadedAssetBundle.empty());
}

TEST_F(ManagerTest, DependencyFreedInTheSameCall) {
  // "Top" depends on "Shared"; so does "Other", which a user keeps.
  pkg.Add({"Shared"}).Add({"Top", {"Shared"}}).Add({"Other", {"Shared"}}).Add({"Leaf", {"Top"}});
  Start();
  Catch top, other, leaf;
  // Leaf needs Top and Top needs Shared. At two frames for a bundle the three levels take about
  // six, so the eight frames below leave some to spare.
  manager->Load("Leaf", Into(leaf));
  manager->Load("Other", Into(other));
  Frames(8);
  ASSERT_TRUE(leaf.record && other.record);
  const Record shared = manager->GetBundleInfo("Shared");
  ASSERT_TRUE(shared);
  // Top and Other hold Shared with one link each. Leaf reaches it only through Top and adds
  // nothing.
  EXPECT_EQ(shared->refCount(), 2);
  engine::SceneObject* user = engine::SceneObject::Create("user");
  // While this user lives, Other is not unused, and so its own link on Shared stays as well.
  other.record->Retain(user);
  Frames(6 * 60);
  // Leaf goes, which frees Top, which lowers Shared to 1 (Other still holds it).
  manager->UnloadUnusedBundle(false);
  EXPECT_FALSE(manager->GetBundleInfo("Leaf"));
  EXPECT_FALSE(manager->GetBundleInfo("Top"));
  EXPECT_TRUE(manager->GetBundleInfo("Shared"));
  EXPECT_EQ(shared->refCount(), 1);
  // Once the user is gone, one call takes Other and then Shared with it.
  engine::Destroy(user);
  // The frame lets the destruction take effect before the manager asks whether Other still has a
  // user.
  Frames(1);
  manager->UnloadUnusedBundle(false);
  EXPECT_TRUE(manager->_loadedAssetBundle.empty());
  // The test still holds the record; what has been given up is the bundle inside it.
  EXPECT_FALSE(shared->bundle);
}

TEST_F(ManagerTest, DisposedBundleIsReadAgain) {
  pkg.Add({"Assets.A.prefab"});
  Start();
  Catch c;
  auto loader = manager->Load("Assets.A.prefab", Into(c));
  Frames(2);
  ASSERT_TRUE(c.record);
  // The loader is emptied and not dropped, so the one from the first load goes back to its
  // starting state and the next Load of the path finds it again.
  manager->RemoveBundle("assets.a.prefab");
  EXPECT_EQ(loader->state, game::LoadState::State_None);
  EXPECT_FALSE(loader->bundleInfo);
  EXPECT_EQ(loader->prority(), 0);
  Catch again;
  EXPECT_EQ(manager->Load("Assets.A.prefab", Into(again)), loader);
  Frames(2);
  ASSERT_TRUE(again.record && again.record->bundle);
  // The old record isn't revived: a second read fills a new one, which is why the reads list grows
  // to 2.
  EXPECT_NE(again.record, c.record);
  EXPECT_EQ(manager->reads.size(), 2u);
}

TEST_F(ManagerTest, RemoveAllDuringAReadAbandonsItsHandlers) {
  pkg.Add({"Dep"}).Add({"Top", {"Dep"}});
  Start();
  Catch c;
  auto old = manager->Load("Top", Into(c));
  Frames(1);  // "Dep" is being read
  // Top waits for Dep and has not been queued, so Dep is the one read so far.
  ASSERT_EQ(manager->reads.size(), 1u);
  manager->RemoveAll();
  EXPECT_FALSE(manager->isCurrentLoading());
  Frames(5);  // the abandoned request finishes on its worker and nothing is called
  EXPECT_EQ(c.calls, 0);
  Catch again;
  // Unlike RemoveBundle, RemoveAll forgets the loaders themselves. The path gets a new one, and
  // the first handler stays behind with the abandoned loader.
  auto fresh = manager->Load("Top", Into(again));
  EXPECT_NE(fresh, old);
  Frames(4);
  EXPECT_EQ(c.calls, 0);
  EXPECT_EQ(again.calls, 1);
  EXPECT_TRUE(again.record && again.record->bundle);
}

TEST_F(ManagerTest, ARecordFoundByItsShortNameAndByItsFullNameHasOneLoader) {
  // A page whose file is not named after its load path: a load by the path finds it by its
  // short name, a dependent names it by its full name. Keyed by the name asked for, the two
  // got a loader each, the file was read twice, and the refused second read replaced the good
  // record with an empty one.
  game::AssetBundleData page;
  page.debugName = "page";
  page.fullName = "page.kestrum";
  page.shortName = "assets.page.prefab";
  game::AssetBundleData user = TestPackage::RecordOf({"User"});
  user.dependencies = {page.fullName};
  pkg.AddRecord(page).AddRecord(user);
  std::vector<uint8_t> pageFile =
      engine::BundleWriter("Assets.Page.prefab").Add("main", "bytes", "p").Build();
  std::vector<uint8_t> userFile = engine::BundleWriter("User").Add("main", "bytes", "u").Build();
  game::RunTimeEncrypt::Apply(pageFile, game::kDefaultBundleKey);
  game::RunTimeEncrypt::Apply(userFile, game::kDefaultBundleKey);
  TestPackage::WriteFile(pkg.BundleDir() / page.fullName, pageFile);
  TestPackage::WriteFile(pkg.BundleDir() / user.fullName, userFile);
  Start();
  engine::LogCapture log;
  Catch byPath, dependent;
  // This finds the page by its short name, the path in lower case, while User asks for it as
  // page.kestrum. Both have to end at one loader, which works when loaders are keyed by the full
  // name in the record.
  auto pageLoader = manager->Load("Assets.Page.prefab", Into(byPath));
  manager->Load("User", Into(dependent));
  Frames(4);
  ASSERT_TRUE(byPath.record && dependent.record);
  ASSERT_TRUE(dependent.record->deps && dependent.record->deps->size() == 1u);
  // The link of the dependent leads to the very record that the load by path received, not to an
  // equal one.
  EXPECT_EQ(*dependent.record->deps->begin(), byPath.record);
  EXPECT_TRUE(byPath.record->bundle);
  EXPECT_EQ(manager->_loadedAssetBundle.at("page.kestrum"), byPath.record);
  EXPECT_EQ(std::count(manager->reads.begin(), manager->reads.end(), "page.kestrum"), 1);
  // The full name alone, with nothing in the second argument, still gives the loader that was made
  // for the path.
  EXPECT_EQ(manager->CreateLoader("page.kestrum", std::nullopt), pageLoader);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "loaded already"));
}

TEST_F(ManagerTest, RemoveAllGivesBackTheReadsItStopped) {
  // As many reads in flight as are allowed at once, all stopped by the removal.
  for (int i = 0; i < AssetBundleManager::MAX_REQUEST; ++i) pkg.Add({"B" + std::to_string(i)});
  pkg.Add({"Later"});
  Start();
  for (int i = 0; i < AssetBundleManager::MAX_REQUEST; ++i) manager->Load("B" + std::to_string(i), nullptr);
  Frames(1);
  ASSERT_EQ(manager->reads.size(), static_cast<size_t>(AssetBundleManager::MAX_REQUEST));
  // The reads have begun and not ended, and each has taken one from the count.
  ASSERT_EQ(manager->_requestRemain, 0);
  manager->RemoveAll();
  // A stopped read makes no report, and reports are what give the count back, so the removal has
  // to restore it itself. Left at 0, it would keep Later from being read.
  EXPECT_EQ(manager->_requestRemain, AssetBundleManager::MAX_REQUEST);
  Catch later;
  manager->Load("Later", Into(later));
  Frames(3);
  EXPECT_EQ(later.calls, 1);
  ASSERT_TRUE(later.record && later.record->bundle);
  EXPECT_FALSE(manager->isCurrentLoading());
  // Idle again, so unloading is no longer held back.
  Frames(6 * 60);
  manager->UnloadUnusedBundle(false);
  EXPECT_FALSE(manager->GetBundleInfo("Later"));
}

TEST_F(ManagerTest, RemoveAllBeforeTheLoaderStartsForgetsTheRequest) {
  pkg.Add({"Assets.A.prefab"});
  Start();
  Catch c;
  manager->Load("Assets.A.prefab", Into(c));
  // One path has a record and the other has none, so both a coming read and a coming failure must
  // be dropped without a call.
  manager->Load("Assets.Missing.prefab", Into(c));
  manager->RemoveAll();
  Frames(3);
  EXPECT_EQ(c.calls, 0);
  EXPECT_TRUE(manager->reads.empty());
  EXPECT_TRUE(manager->_thisTimeLoaderSet.empty());
}

TEST_F(ManagerTest, RemoveAllFromAHandlerStopsTheRestOfTheBatch) {
  pkg.Add({"A"}).Add({"B"}).Add({"C"});
  Start();
  Catch a;
  manager->Load("A", Into(a));
  Frames(2);
  ASSERT_TRUE(a.record);
  // "A" answers at its start, before "B" starts: its handler removes everything.
  Catch b, c;
  manager->Load("A", [this](const Record&) { manager->RemoveAll(); });
  manager->Load("B", Into(b));
  Frames(3);
  EXPECT_EQ(b.calls, 0);
  // Two reads finishing in one frame: the first handler's removal silences the second.
  manager->Load("B", [this](const Record&) { manager->RemoveAll(); });
  manager->Load("C", Into(c));
  Frames(3);
  // B and C have equal priority and B was asked for first, so B's handler runs first. C has to
  // stay silent although it was in the same batch.
  EXPECT_EQ(c.calls, 0);
  EXPECT_TRUE(manager->_loadedAssetBundle.empty());
}

TEST_F(ManagerTest, DestroyingTheManagerRemovesEverything) {
  pkg.Add({"Assets.A.prefab"});
  pkg.Write();
  rt = std::make_unique<engine::Runtime>(pkg.Config());
  AssetBundleManager* m = AssetBundleManager::Instance();
  m->Init([this] { ++inits; });
  Frames(2);
  Catch c;
  m->Load("Assets.A.prefab", Into(c));
  Frames(2);
  ASSERT_TRUE(c.record);
  // This destroys the object that carries the manager. The next frame lets that take effect, and
  // the manager disposes of its records as it goes.
  engine::Destroy(&m->gameObject());
  Frames(1);
  EXPECT_FALSE(c.record->bundle);  // disposed
  // With the old manager gone, Instance makes another one, which knows no records until Init is
  // called on it.
  AssetBundleManager* fresh = AssetBundleManager::Instance();
  EXPECT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->depInfoReader());  // new and uninitialised
}

TEST_F(ManagerTest, ProgressCountsTheBatch) {
  pkg.Add({"A"}).Add({"B"});
  Start();
  std::vector<std::pair<int, int>> seen;
  // A report comes after each finished load. The total is 2 from the first report on, because both
  // loads were asked for before the batch started.
  manager->onProgress = game::LoadProgressHandler(
      [&](const game::AssetBundleLoadProgress& p) { seen.emplace_back(p.complete, p.total); });
  manager->Load("A", nullptr);
  manager->Load("B", nullptr);
  Frames(2);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

// A full name as dep.all could give it that is not a plain file name inside the bundle folder. The
// name field is only the label of the case.
struct HostileName {
  const char* name;
  const char* fullName;
};

void PrintTo(const HostileName& h, std::ostream* os) {
  *os << h.name;
}

class RefusedName : public ManagerTest, public testing::WithParamInterface<HostileName> {};

TEST_P(RefusedName, FailsTheLoadAndNamesIt) {
  // A file beside the package that a climbing name would reach.
  TestPackage::WriteFile(pkg.root() / "secret.kestrum", {1, 2, 3});
  game::AssetBundleData evil;
  evil.debugName = "evil";
  evil.fullName = GetParam().fullName;
  // Only the full name is unusual. The short name is an ordinary one, so the load does find the
  // record and gets as far as the check of its file name.
  evil.shortName = "assets.evil";
  pkg.AddRecord(evil);
  game::AssetBundleData user = evil;
  user.debugName = "user";
  user.fullName = FileOf("Assets.User");
  user.shortName = "assets.user";
  user.dependencies = {evil.fullName};
  pkg.AddRecord(user);
  pkg.Add({"Ok"});
  Start();
  engine::LogCapture log;
  Catch c;
  manager->Load("Assets.Evil", Into(c));
  Frames(2);
  EXPECT_EQ(c.calls, 1);
  EXPECT_FALSE(c.record);
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error, "Refused bundle \"" + std::string(GetParam().fullName) + "\""));
  // The name is refused before a read begins, so the result doesn't depend on whether a file
  // exists at that place.
  EXPECT_TRUE(manager->reads.empty());
  EXPECT_FALSE(manager->isCurrentLoading());
}

// The cases cover parent steps at the start, behind a folder and with a backslash, an absolute
// path, and an empty name. The last one, ./x.kestrum, would stay inside the folder and is refused
// all the same.
INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
                         testing::Values(HostileName{"Parent", "../secret.kestrum"},
                                         HostileName{"Deeper", "../../../etc/passwd"},
                                         HostileName{"Absolute", "/etc/passwd"},
                                         HostileName{"Inner", "sub/../../secret.kestrum"},
                                         HostileName{"Backslash", "..\\secret.kestrum"},
                                         HostileName{"Empty", ""}, HostileName{"Dot", "./x.kestrum"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ManagerTest, RefusedDependencyLeavesTheDependentLoading) {
  game::AssetBundleData evil;
  evil.debugName = "evil";
  evil.fullName = "../secret.kestrum";
  evil.shortName = "assets.evil";
  pkg.AddRecord(evil);
  game::AssetBundleData top = TestPackage::RecordOf({"Top"});
  // Added without the dependency so that its bundle file gets written. The separate copy in top
  // receives the dependency below and goes into the new dep.all.
  pkg.Add({"Top"});
  Start();
  // Rewrite dep.all so "Top" depends on the hostile record.
  top.dependencies = {evil.fullName};
  std::vector<game::AssetBundleData> records{top, evil};
  TestPackage::WriteFile(pkg.BundleDir() / "dep.all", pack::WriteDepText(records));
  // Start has left the counter at 1. It goes back to 0 to count the second Init, which reads the
  // rewritten dep.all.
  inits = 0;
  manager->Init([this] { ++inits; });
  Frames(2);
  ASSERT_EQ(inits, 1);
  engine::LogCapture log;
  Catch c;
  manager->Load("Top", Into(c));
  Frames(4);
  ASSERT_TRUE(c.record && c.record->bundle);
  // A refused dependency is treated like a failed one: there is no link to it, and Top's own
  // bundle still loads.
  EXPECT_TRUE(c.record->deps->empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Refused bundle \"../secret.kestrum\""));
}

TEST_F(ManagerTest, DependencyCyclesFailInsteadOfWaitingForEver) {
  // A -> B -> A, S -> S, and C -> A outside the cycle.
  pkg.Add({"A", {"B"}}).Add({"B", {"A"}}).Add({"S", {"S"}}).Add({"C", {"A"}});
  Start();
  engine::LogCapture log;
  Catch a, b, s, c;
  // A waits for B and B waits for A, so neither could go on if the loop went unnoticed. The error
  // names the way from the requested bundle back to itself: A, B, A here, and S, S for the bundle
  // that depends on itself.
  manager->Load("A", Into(a));
  manager->Load("S", Into(s));
  Frames(3);
  EXPECT_EQ(a.calls, 1);
  EXPECT_FALSE(a.record);
  EXPECT_EQ(s.calls, 1);
  EXPECT_FALSE(s.record);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Dependency cycle in dep.all: " + FileOf("A") + " -> " +
                                                        FileOf("B") + " -> " + FileOf("A")));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "Dependency cycle in dep.all: " + FileOf("S") + " -> " + FileOf("S")));
  EXPECT_FALSE(manager->isCurrentLoading());
  // B lies on the cycle and fails when it is asked for by itself too. C only points at the cycle:
  // its dependency A has ended with a failure, so C has nothing left to wait for.
  manager->Load("B", Into(b));
  manager->Load("C", Into(c));
  Frames(4);
  EXPECT_EQ(b.calls, 1);
  EXPECT_FALSE(b.record);
  ASSERT_TRUE(c.record && c.record->bundle);  // depends on a failed bundle: loads without the link
  EXPECT_TRUE(c.record->deps->empty());
  EXPECT_FALSE(manager->isCurrentLoading());
}

}  // namespace
