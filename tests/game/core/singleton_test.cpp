// Plain singletons and component singletons, each fresh per runtime.
#include "game/core/singleton.h"

#include <gtest/gtest.h>

#include "game/core/component_singleton.h"
#include "tests/support/test_support.h"

using namespace game;

namespace {

int g_constructed = 0;

class Counter : public Singleton<Counter> {
 public:
  int value = 0;

 private:
  // The constructor is private, so the base class needs friendship to build the one instance, and
  // other code cannot make a second.
  friend class Singleton<Counter>;
  Counter() { ++g_constructed; }
};

class Driver : public ComponentSingleton<Driver> {};

TEST(Singleton, InstanceIsMadeOnceAndIsFreshInEveryRuntime) {
  // The count is a global that outlives the runtimes, so it is set back before it is compared with
  // exact numbers.
  g_constructed = 0;
  {
    // The inner scope ends this runtime before the next one starts; value 7 must not carry over to
    // the new instance.
    engine::Runtime rt;
    EXPECT_EQ(g_constructed, 0);
    Counter& first = Counter::Instance();
    first.value = 7;
    EXPECT_EQ(&Counter::Instance(), &first);
    EXPECT_EQ(g_constructed, 1);
  }
  engine::Runtime fresh;
  EXPECT_EQ(Counter::Instance().value, 0);
  EXPECT_EQ(g_constructed, 2);
}

TEST(ComponentSingleton, FindsTheFirstActiveComponentAndNeverCreatesOne) {
  engine::Runtime rt;
  EXPECT_EQ(Driver::Instance(), nullptr);
  EXPECT_EQ(rt.ObjectCount(), 0u);

  engine::SceneObject* inactive = engine::SceneObject::Create("inactive");
  inactive->AddComponent<Driver>();
  inactive->SetActive(false);
  EXPECT_EQ(Driver::Instance(), nullptr);  // a miss is retried on the next access

  Driver* live = engine::SceneObject::Create("live")->AddComponent<Driver>();
  EXPECT_EQ(Driver::Instance(), live);
  // The second component is active too, so it can take over once the cached one is destroyed
  // below.
  Driver* second = engine::SceneObject::Create("second")->AddComponent<Driver>();
  EXPECT_EQ(Driver::Instance(), live);  // cached

  engine::Destroy(&live->gameObject());
  EXPECT_EQ(Driver::Instance(), second);  // looked up again once destroyed
}

}  // namespace
