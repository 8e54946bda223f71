/*
 * Checks that pooled objects are lent, taken back and lent again rather than made anew. The first
 * two tests drive an object pool directly through its counters, callbacks and double-release
 * error. The last goes through the static list and hash set pools, whose state belongs to the
 * current runtime, so a runtime must exist before they are used.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/runtime.h"
#include "game/bundles/hash_set_pool.h"
#include "game/bundles/list_pool.h"
#include "game/bundles/object_pool.h"

namespace {

TEST(ObjectPool, CountsAndCallbacks) {
  int gets = 0, releases = 0;
  game::ObjectPool<std::string> pool([&](std::string&) { ++gets; },
                                     [&](std::string& s) {
                                       ++releases;
                                       s = "released";
                                     });
  std::string* a = pool.Get();
  std::string* b = pool.Get();
  EXPECT_NE(a, b);
  EXPECT_EQ(pool.countAll, 2);
  EXPECT_EQ(pool.countActive(), 2);
  pool.Release(a);
  EXPECT_EQ(*a, "released");
  EXPECT_EQ(pool.countInactive(), 1);
  EXPECT_EQ(pool.countActive(), 1);
  EXPECT_EQ(pool.Get(), a);  // reused, not made
  EXPECT_EQ(pool.countAll, 2);
  // The get callback runs for a reused item too: two new strings plus one reuse make 3.
  EXPECT_EQ(gets, 3);
  EXPECT_EQ(releases, 1);
}

TEST(ObjectPool, SecondReleaseInARowIsAnErrorAndLendsTheItemOnce) {
  engine::LogCapture log;
  game::ObjectPool<std::string> pool;
  std::string* a = pool.Get();
  pool.Release(a);
  pool.Release(a);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "Internal error. Trying to destroy object that is already released to pool."));
  // Had the second release stored the item again, this would be 2 and both Get calls below would
  // return a.
  EXPECT_EQ(pool.countInactive(), 1);
  EXPECT_EQ(pool.Get(), a);
  EXPECT_NE(pool.Get(), a);  // the second borrower gets a new item, not the one already lent
}

TEST(CollectionPools, ReturnEmptiedCollectionsAndAreFreshPerRuntime) {
  std::vector<int>* firstList = nullptr;
  {
    engine::Runtime rt;
    std::vector<int>* list = game::ListPool<int>::Get();
    list->assign({1, 2, 3});
    game::ListPool<int>::Release(list);
    EXPECT_EQ(game::ListPool<int>::Get(), list);
    EXPECT_TRUE(list->empty());
    auto* set = game::HashSetPool<std::string>::Get();
    set->insert("x");
    game::HashSetPool<std::string>::Release(set);
    EXPECT_TRUE(set->empty());
    EXPECT_EQ(game::ListPool<int>::Pool().countAll, 1);
    EXPECT_EQ(game::ListPool<std::string>::Pool().countAll, 0);  // one pool per element type
    firstList = list;
  }
  // Built after the first runtime has ended, so its int pool starts again from zero.
  engine::Runtime rt;
  EXPECT_EQ(game::ListPool<int>::Pool().countAll, 0);
  (void)firstList;
}

}  // namespace
