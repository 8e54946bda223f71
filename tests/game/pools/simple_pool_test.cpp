// Keyed simple pools: capacity, reuse order, reset, clear, and the group's per-key pools.
#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "game/pools/simple_pool.h"
#include "game/pools/simple_pool_group.h"

using game::SimplePool;
using game::SimplePoolGroup;

namespace {

// Objects are numbers handed out in sequence; every disposal is written down.
struct Maker {
  // Numbers start at 1, so `next - 1` is how many objects this maker has produced.
  int next = 1;
  std::vector<std::any> data;  // what each creation was given
  std::vector<int> destroyed;
  // The returned function holds a pointer to this Maker, so the Maker must stay alive and in place
  // while a pool may still create through it. Each call records its data even when that is empty,
  // so `data.size()` also counts creations.
  SimplePool<int>::CreateFunc Create() {
    return [this](const std::any& d) -> std::optional<int> {
      data.push_back(d);
      return next++;
    };
  }
  SimplePool<int>::DestroyFunc Destroy() {
    return [this](int& t) { destroyed.push_back(t); };
  }
};

using Ints = std::vector<int>;

TEST(SimplePool, ACapacityOf20HandsOutTwentyThenNoneUntilOneComesBack) {
  Maker maker;
  SimplePool<int> pool;
  pool.Reset(maker.Create(), maker.Destroy(), 20);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(pool.Get(), i);
  EXPECT_EQ(pool.Get(), std::nullopt);
  EXPECT_EQ(pool.EnableObjList().size(), 20u);
  // Taking 7 back moves it from the handed-out list to the ready list. The next Get therefore
  // reuses 7 instead of creating 21, and the pool is full again.
  pool.Recycle(7);
  EXPECT_EQ(pool.DisableObjList(), Ints{7});
  EXPECT_EQ(pool.Get(), 7);
  EXPECT_EQ(pool.Get(), std::nullopt);
  EXPECT_EQ(maker.next, 21) << "nothing made beyond the capacity";
  EXPECT_TRUE(maker.destroyed.empty());
}

TEST(SimplePool, ANewPoolHasCapacity20AndNoCreateFunction) {
  SimplePool<int> pool;
  EXPECT_EQ(pool.PoolCount(), 20);
  EXPECT_EQ(pool.Get(), std::nullopt);
  // Without a create function, Get can still serve what was recycled, even an object the pool
  // never made.
  pool.Recycle(3);
  EXPECT_EQ(pool.Get(), 3);
}

TEST(SimplePool, GetPrefersTheOldestReadyObjectAndDoesNotGiveItTheData) {
  Maker maker;
  SimplePool<int> pool;
  pool.Reset(maker.Create(), maker.Destroy(), 5);
  EXPECT_EQ(pool.Get(std::string("first")), 1);
  EXPECT_EQ(pool.Get(), 2);
  EXPECT_EQ(pool.Get(), 3);
  // Ready objects leave in the order they came back. After 3 then 1 are recycled, only 2 is out;
  // the next Gets append 3, 1 and the newly made 4, which gives the handed-out list 2, 3, 1, 4.
  pool.Recycle(3);
  pool.Recycle(1);
  EXPECT_EQ(pool.Get(std::string("second")), 3);
  EXPECT_EQ(pool.Get(), 1);
  EXPECT_EQ(pool.Get(), 4);
  EXPECT_EQ(pool.EnableObjList(), (Ints{2, 3, 1, 4}));
  // Four creations mean four entries: "second" went to a Get that reused 3, so it never reached
  // the create function. The assertion also guards the index below.
  ASSERT_EQ(maker.data.size(), 4u);
  EXPECT_EQ(std::any_cast<std::string>(maker.data[0]), "first");
}

TEST(SimplePool, ACreateFunctionThatReturnsNoneMakesGetReturnNone) {
  SimplePool<int> pool;
  // The capacity of 5 leaves room, so the empty result comes from the create function. It must not
  // be entered in the handed-out list.
  pool.Reset([](const std::any&) { return std::optional<int>(); }, nullptr, 5);
  EXPECT_EQ(pool.Get(), std::nullopt);
  EXPECT_TRUE(pool.EnableObjList().empty());
}

TEST(SimplePool, ResetForgetsEveryObjectWithoutDisposingOfAny) {
  Maker maker;
  SimplePool<int> pool;
  pool.Reset(maker.Create(), maker.Destroy(), 5);
  pool.Get();
  pool.Get();
  pool.Recycle(1);
  Maker other;
  pool.Reset(other.Create(), other.Destroy(), 2);
  EXPECT_TRUE(pool.EnableObjList().empty());
  EXPECT_TRUE(pool.DisableObjList().empty());
  EXPECT_TRUE(maker.destroyed.empty());
  EXPECT_EQ(pool.PoolCount(), 2);
  EXPECT_EQ(pool.Get(), 1) << "made by the new create function";
  // The old ready object was also numbered 1, so the value alone cannot tell them apart. The
  // advanced counter shows that the new function made this one.
  EXPECT_EQ(other.next, 2);
}

TEST(SimplePool, RecyclingAnObjectItNeverHandedOutKeepsItWhileThereIsRoomAndOnlyOnce) {
  Maker maker;
  SimplePool<int> pool;
  pool.Reset(maker.Create(), maker.Destroy(), 2);
  pool.Recycle(100);
  pool.Recycle(100);
  EXPECT_EQ(pool.DisableObjList(), Ints{100});
  // Held: 100 plus two handed out, which is PoolCount + 1; a fourth object is let go.
  EXPECT_EQ(pool.Get(), 100);
  EXPECT_EQ(pool.Get(), 1);
  // 100 and 1 are out, which equals the capacity of 2, and 200 is still kept as the third object.
  // With three held, 300 goes to the dispose function instead.
  pool.Recycle(200);
  EXPECT_EQ(pool.DisableObjList(), Ints{200});
  pool.Recycle(300);
  EXPECT_EQ(maker.destroyed, Ints{300});
  EXPECT_EQ(pool.DisableObjList(), Ints{200});
}

TEST(SimplePool, WithCapacity0OnlyOneRecycledObjectIsKept) {
  Maker maker;
  SimplePool<int> pool;
  pool.Reset(maker.Create(), maker.Destroy(), 0);
  EXPECT_EQ(pool.Get(), std::nullopt);
  EXPECT_EQ(maker.next, 1);
  // With nothing held, 5 fits even at capacity 0; once it is held, 6 is disposed of.
  pool.Recycle(5);
  pool.Recycle(6);
  EXPECT_EQ(pool.DisableObjList(), Ints{5});
  EXPECT_EQ(maker.destroyed, Ints{6});
  EXPECT_EQ(pool.Get(), 5);
  EXPECT_EQ(pool.Get(), std::nullopt);
}

TEST(SimplePool, ClearDisposesOfHandedOutThenReadyObjectsInListOrder) {
  Maker maker;
  SimplePool<int> pool;
  pool.Reset(maker.Create(), maker.Destroy(), 5);
  for (int i = 0; i < 4; ++i) pool.Get();
  pool.Recycle(3);
  pool.Recycle(1);
  pool.Clear();
  // Four are made, then 3 and 1 come back: 2 and 4 are still out, 3 and 1 are ready, in that
  // order.
  EXPECT_EQ(maker.destroyed, (Ints{2, 4, 3, 1}));
  EXPECT_TRUE(pool.EnableObjList().empty());
  EXPECT_TRUE(pool.DisableObjList().empty());
}

TEST(SimplePool, ClearSurvivesADisposeFunctionThatComesBackToThePool) {
  SimplePool<int> pool;
  std::vector<int> destroyed;
  pool.Reset([n = 0](const std::any&) mutable { return std::optional<int>(++n); },
             [&](int& t) {
               destroyed.push_back(t);
               pool.Recycle(t);  // a careless owner hands it back while it is being let go
               pool.Get();
             },
             5);
  for (int i = 0; i < 3; ++i) pool.Get();
  pool.Recycle(2);
  // The dispose function calls Recycle and Get while Clear is running. Each object must still be
  // disposed of exactly once, and nothing those calls add may remain in either list.
  pool.Clear();
  EXPECT_EQ(destroyed, (Ints{1, 3, 2}));
  EXPECT_TRUE(pool.EnableObjList().empty());
  EXPECT_TRUE(pool.DisableObjList().empty());
}

TEST(SimplePoolGroup, EachKeyGetsItsOwnPoolWithTheGroupsFunctionsAtTheTimeItIsMade) {
  Maker first, second;
  SimplePoolGroup<int> group;
  group.Reset(first.Create(), first.Destroy(), 1);
  EXPECT_EQ(group.Get("red", std::string("r")), 1);
  EXPECT_EQ(group.Get("red"), std::nullopt) << "capacity 1";
  // Resetting the group changes what later pools are built with. The "red" pool and the group's
  // list of handed-out objects both stay.
  group.Reset(second.Create(), second.Destroy(), 3);
  EXPECT_EQ(group.Get("blue"), 1);
  EXPECT_EQ(group.Get("blue"), 2);
  EXPECT_EQ(group.Get("red"), std::nullopt) << "an existing pool keeps its capacity";
  EXPECT_EQ(group.ObjPoolDic().size(), 2u);
  EXPECT_EQ(group.ObjPoolDic().at("red").PoolCount(), 1);
  // The two 1s come from different makers, one under "red" and one under "blue"; the group's list
  // keeps equal values side by side.
  EXPECT_EQ(group.EnableList(), (Ints{1, 1, 2}));
  EXPECT_EQ(std::any_cast<std::string>(first.data.at(0)), "r");
}

TEST(SimplePoolGroup, RecycleUnderAKeyWithoutAPoolOnlyLeavesTheGroupsList) {
  Maker maker;
  SimplePoolGroup<int> group;
  group.Reset(maker.Create(), maker.Destroy(), 5);
  group.Get("a");
  group.Get("a");
  group.Recycle(1, "b");
  EXPECT_EQ(group.EnableList(), Ints{2});
  EXPECT_EQ(group.ObjPoolDic().count("b"), 0u);
  // Pool "a" was not told about the return under "b", so it still counts 1 as handed out although
  // the group's list has dropped it.
  EXPECT_EQ(group.ObjPoolDic().at("a").EnableObjList(), (Ints{1, 2}));
  group.Recycle(2, "a");
  EXPECT_TRUE(group.EnableList().empty());
  EXPECT_EQ(group.ObjPoolDic().at("a").DisableObjList(), Ints{2});
  EXPECT_EQ(group.Get("a"), 2);
}

TEST(SimplePoolGroup, ClearEmptiesEveryPoolButKeepsThem) {
  Maker maker;
  SimplePoolGroup<int> group;
  group.Reset(maker.Create(), maker.Destroy(), 5);
  group.Get("b");
  group.Get("a");
  group.Get("a");
  group.Recycle(3, "a");
  group.Clear();
  // Both pools share one maker, so "b" got 1 and "a" got 2 and 3. Clearing "a" first gives 2
  // (out), then 3 (ready), and then 1 from "b".
  EXPECT_EQ(maker.destroyed, (Ints{2, 3, 1})) << "pools in key order, handed-out before ready";
  EXPECT_TRUE(group.EnableList().empty());
  ASSERT_EQ(group.ObjPoolDic().size(), 2u);
  for (const auto& [key, pool] : group.ObjPoolDic()) {
    EXPECT_TRUE(pool.EnableObjList().empty()) << key;
    EXPECT_TRUE(pool.DisableObjList().empty()) << key;
  }
}

}  // namespace
