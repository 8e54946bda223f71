// The template-instance pool: pools, spawning, recycling, counts and lists, destroying, start-up
// pools, the component-kind forms and the extension defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/runtime.h"
#include "engine/serial/registry.h"
#include "engine/serial/template.h"
#include "game/pools/create_object_pool.h"
#include "game/pools/object_pool_extensions.h"
#include "tests/support/test_support.h"

using namespace engine;
using game::CreateObjectPool;
using game::ObjectPoolExtensions;
using Mode = CreateObjectPool::StartupPoolMode;

namespace {

// Counts its lifecycle calls; onDisable lets a test run pool code from inside a recycle.
class PoolProbe : public Component {
 public:
  // The only described field, so a template can set it by name. The counters start at 0 in each
  // new component and show what that one instance went through.
  int value = 0;
  int awakes = 0;
  int enables = 0;
  int disables = 0;
  std::function<void()> onDisable;
  static void Describe(TypeBuilder<PoolProbe>& t) { t.Field("value", &PoolProbe::value); }

 protected:
  void Awake() override { ++awakes; }
  void OnEnable() override { ++enables; }
  // The count goes up before the hook runs, so a hook that looks at it sees the current disable
  // included.
  void OnDisable() override {
    ++disables;
    if (onDisable) onDisable();
  }
};

// The position with z = 5 lets a test tell whether the template's own placement was kept or
// replaced. Each call makes a new Template, so two with the same name and contents are still
// different pool keys.
std::shared_ptr<Template> MakePrefab(const std::string& name, int value = 1) {
  nlohmann::json tree = {{"name", name},
                         {"transform", {{"position", {0, 0, 5}}}},
                         {"components", {{{"type", "PoolProbe"}, {"value", value}}}},
                         {"children", {{{"name", "Tip"}, {"components", {{{"type", "PoolProbe"}}}}}}}};
  return Template::FromJson(tree, "Prefab/" + name, nullptr);
}

// The object must have a PoolProbe of its own; the result of the lookup is dereferenced unchecked.
PoolProbe& ProbeOf(SceneObject* o) {
  return *o->GetComponent<PoolProbe>();
}

class ObjectPoolTest : public ::testing::Test {
 protected:
  // Returns a value only so that it can initialise a member and thereby run ahead of the members
  // declared after it.
  static bool RegisterKinds() {
    game::RegisterPoolComponents();
    ComponentRegistry::Global().Register<PoolProbe>("PoolProbe");
    return true;
  }
  // Asking for the home makes the pool if the runtime has none yet.
  Transform& PoolHome() { return CreateObjectPool::instance()->transform(); }

  bool registered = RegisterKinds();  // before the templates below are checked
  Runtime rt{RuntimeConfig{"", "", 60.0}};
  std::shared_ptr<Template> bullet = MakePrefab("Bullet");
  std::shared_ptr<Template> shell = MakePrefab("Shell");
};

// ---- the instance ------------------------------------------------------------------------------

TEST_F(ObjectPoolTest, InstanceIsMadeOnFirstUseAsObjectPoolAtTheOriginAndIsPerRuntime) {
  CreateObjectPool* pool = CreateObjectPool::instance();
  EXPECT_EQ(CreateObjectPool::instance(), pool);
  EXPECT_EQ(pool->gameObject().name, "ObjectPool");
  EXPECT_EQ(pool->transform().localPosition, glm::vec3(0.0f));
  EXPECT_EQ(rt.FindObjectsOfType<CreateObjectPool>().size(), 1u);
  // Two ready instances in the outer runtime mark it, so the inner block can show that they are
  // not visible there.
  CreateObjectPool::CreatePool(bullet, 2);
  {
    // While it lives this is the current runtime, and the static pool functions work on its pool.
    // When the block ends the outer runtime is current again and its two instances are still
    // counted.
    Runtime other{RuntimeConfig{"", "", 60.0}};
    EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 0);
    EXPECT_NE(CreateObjectPool::instance(), pool);
  }
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 2);
}

TEST_F(ObjectPoolTest, APoolComponentInTheSceneIsTakenAndALaterOneReplacesIt) {
  // Adding the component to an active object is enough to make it the pool; no separate
  // registration follows. The most recently created one wins.
  CreateObjectPool* first = SceneObject::Create("Pools")->AddComponent<CreateObjectPool>();
  EXPECT_EQ(CreateObjectPool::instance(), first);
  CreateObjectPool* second = SceneObject::Create("MorePools")->AddComponent<CreateObjectPool>();
  EXPECT_EQ(CreateObjectPool::instance(), second);
}

TEST_F(ObjectPoolTest, APoolWhoseObjectWasDestroyedIsReplacedByANewOne) {
  CreateObjectPool::CreatePool(bullet, 2);
  // A handle, not a raw pointer, because it turns false once the component is destroyed and can
  // still be tested then.
  Handle<CreateObjectPool> old = CreateObjectPool::instance();
  rt.BeginScene("next");  // destroys the loaded scene's roots, the pool's object among them
  EXPECT_FALSE(old);
  CreateObjectPool* fresh = CreateObjectPool::instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->IsAlive());
  // The pool's records went with the old component: bullet has no pool any more, so the count is 0
  // and not 2.
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 0);
}

// ---- creating pools ----------------------------------------------------------------------------

TEST_F(ObjectPoolTest, CreatePoolMakesInactiveCopiesUnderThePoolWithoutCreatingTheirComponents) {
  CreateObjectPool::CreatePool(bullet, 3);
  const auto ready = CreateObjectPool::GetPooled(bullet);
  ASSERT_EQ(ready.size(), 3u);
  for (SceneObject* o : ready) {
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(o->transform().parent(), &PoolHome());
    // The copies keep the template's local position even though they hang under the pool's object.
    EXPECT_EQ(o->transform().localPosition, glm::vec3(0, 0, 5));  // the template's own placement
    // Awake waits until an object first becomes active, so filling a pool runs none of the
    // component code.
    EXPECT_EQ(ProbeOf(o).awakes, 0);
    EXPECT_FALSE(CreateObjectPool::IsSpawned(o));
  }
  // The copies are inactive, but that must not be done by writing an "active" key into the tree:
  // the template is shared, and ordinary copies of it would then come out inactive too.
  EXPECT_TRUE(bullet->root.find("active") == bullet->root.end()) << "the shared template is left as it was";
}

TEST_F(ObjectPoolTest, CreatePoolForATemplateThatHasOneChangesNothingAndNoTemplateIsIgnored) {
  CreateObjectPool::CreatePool(bullet, 2);
  // The larger size is not used to top up the existing pool, which stays at 2.
  CreateObjectPool::CreatePool(bullet, 10);
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 2);
  CreateObjectPool::CreatePool(nullptr, 5);
  // The cast selects the form for live objects, so both kinds of missing template are covered.
  CreateObjectPool::CreatePool(static_cast<SceneObject*>(nullptr), 5);
  EXPECT_EQ(CreateObjectPool::CountAllPooled(), 2);
}

TEST_F(ObjectPoolTest, ALiveTemplateIsCopiedInactiveAndKeepsItsOwnActiveState) {
  // However the inactive copies are made, the live template's own flag must end as it began, so
  // both starting states are tried.
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active);
    SceneObject* live = SceneObject::Create("Crate");
    live->AddComponent<PoolProbe>();
    live->SetActive(active);
    CreateObjectPool::CreatePool(live, 2);
    EXPECT_EQ(live->activeSelf(), active);
    const auto ready = CreateObjectPool::GetPooled(live);
    ASSERT_EQ(ready.size(), 2u);
    for (SceneObject* o : ready) {
      EXPECT_FALSE(o->activeSelf());
      // Holds for an active template as well: its copies must not be awake even for a moment
      // before they are switched off.
      EXPECT_EQ(ProbeOf(o).awakes, 0);
    }
    EXPECT_EQ(CreateObjectPool::Spawn(live), ready[0]);
  }
}

TEST_F(ObjectPoolTest, PoolsKeyOnTheTemplatesIdentityNotItsContents) {
  // Same name and same contents as bullet but another object, so it has no pool. Spawning from it
  // gives a plain untracked copy and leaves bullet's ready instance alone.
  auto twin = MakePrefab("Bullet");
  CreateObjectPool::CreatePool(bullet, 1);
  EXPECT_EQ(CreateObjectPool::CountPooled(twin), 0);
  SceneObject* o = CreateObjectPool::Spawn(twin);
  EXPECT_FALSE(CreateObjectPool::IsSpawned(o));
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 1);
}

// ---- spawning ----------------------------------------------------------------------------------

TEST_F(ObjectPoolTest, SpawnTakesTheOldestReadyInstanceAndRecycleParksItAtTheBack) {
  CreateObjectPool::CreatePool(bullet, 2);
  // A list of its own, not a view into the pool, so it still shows the original order after spawns
  // and recycles.
  const auto ready = CreateObjectPool::GetPooled(bullet);
  SceneObject* a = CreateObjectPool::Spawn(bullet);
  ASSERT_EQ(a, ready[0]);
  EXPECT_TRUE(a->activeSelf());
  // The first activation runs Awake. The later check that the count is still 1 shows that a reused
  // instance is only enabled again.
  EXPECT_EQ(ProbeOf(a).awakes, 1);
  EXPECT_TRUE(CreateObjectPool::IsSpawned(a));
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 1);
  EXPECT_EQ(CreateObjectPool::CountSpawned(bullet), 1);

  CreateObjectPool::Recycle(a);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(ProbeOf(a).disables, 1);
  EXPECT_EQ(a->transform().parent(), &PoolHome());
  EXPECT_FALSE(CreateObjectPool::IsSpawned(a));
  // Ready instances form a queue: taken from the front and returned to the back. With [r0, r1],
  // spawning r0 and recycling it leaves [r1, r0], so the next two spawns give r1 and then r0.
  EXPECT_EQ(CreateObjectPool::GetPooled(bullet), (CreateObjectPool::ObjectList{ready[1], a}));
  EXPECT_EQ(CreateObjectPool::Spawn(bullet), ready[1]);
  EXPECT_EQ(CreateObjectPool::Spawn(bullet), a);
  EXPECT_EQ(ProbeOf(a).awakes, 1) << "a reused instance is not created again";
}

TEST_F(ObjectPoolTest, SpawnFromAnEmptyPoolMakesATrackedCopyThatRecyclingKeeps) {
  // A pool of size 0 is not the same as no pool. Its spawns are copies made on demand, but they
  // are tracked and come back to the pool when recycled.
  CreateObjectPool::CreatePool(bullet, 0);
  SceneObject* a = CreateObjectPool::Spawn(bullet);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->activeInHierarchy());
  EXPECT_EQ(ProbeOf(a).awakes, 1);
  EXPECT_EQ(CreateObjectPool::CountSpawned(bullet), 1);
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 0);
  CreateObjectPool::Recycle(a);
  EXPECT_TRUE(a->IsAlive());
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 1);
  EXPECT_EQ(CreateObjectPool::Spawn(bullet), a);
}

TEST_F(ObjectPoolTest, EverySpawnFormPlacesReusedAndNewInstancesAlike) {
  SceneObject* anchor = SceneObject::Create("Anchor");
  // The parent is away from the origin, so local and world positions differ: placed under it at
  // (1, 2, 3), an instance has the world position (11, 2, 3). The position given to Spawn is the
  // local one.
  anchor->transform().localPosition = {10, 0, 0};
  Transform* parent = &anchor->transform();
  const glm::vec3 pos(1, 2, 3);
  const glm::quat rot = EulerToQuat({0, 90, 0});
  // The quaternion constructor takes w first, so this is the identity rotation.
  const glm::quat none(1, 0, 0, 0);
  struct Case {
    const char* form;
    std::function<SceneObject*()> spawn;
    Transform* parent;
    glm::vec3 position;
    glm::quat rotation;
  };
  // Whatever a form leaves out becomes no parent, position zero and no rotation. In particular the
  // template's own z = 5 is not used for a spawned instance.
  const std::vector<Case> cases = {
      {"parent, position, rotation", [&] { return CreateObjectPool::Spawn(bullet, parent, pos, rot); },
       parent, pos, rot},
      {"parent, position", [&] { return CreateObjectPool::Spawn(bullet, parent, pos); }, parent, pos, none},
      {"position, rotation", [&] { return CreateObjectPool::Spawn(bullet, pos, rot); }, nullptr, pos, rot},
      {"parent", [&] { return CreateObjectPool::Spawn(bullet, parent); }, parent, glm::vec3(0), none},
      {"position", [&] { return CreateObjectPool::Spawn(bullet, pos); }, nullptr, pos, none},
      {"template only", [&] { return CreateObjectPool::Spawn(bullet); }, nullptr, glm::vec3(0), none},
  };
  CreateObjectPool::CreatePool(bullet, 0);
  for (const Case& c : cases) {
    // The order matters: the first round finds the pool empty, makes an instance and recycles it,
    // and the second round then has that one to reuse.
    for (const bool reused : {false, true}) {
      SCOPED_TRACE(std::string(c.form) + (reused ? ", reused" : ", new"));
      ASSERT_EQ(CreateObjectPool::CountPooled(bullet), reused ? 1 : 0);
      SceneObject* o = c.spawn();
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->transform().parent(), c.parent);
      EXPECT_EQ(o->transform().localPosition, c.position);
      EXPECT_TRUE(o->transform().localRotation == c.rotation);
      EXPECT_TRUE(o->activeInHierarchy());
      EXPECT_TRUE(CreateObjectPool::IsSpawned(o));
      CreateObjectPool::Recycle(o);
      // Clears the pool after the reused round, so the next form starts again with nothing ready.
      if (reused) CreateObjectPool::DestroyPooled(bullet);
    }
  }
}

// Positions and scales that were converted between parent spaces carry rounding errors, so they
// are compared by distance and not for equality.
void ExpectNear(glm::vec3 a, glm::vec3 b) {
  EXPECT_LT(glm::length(a - b), 1e-4f)
      << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y << "," << b.z;
}

TEST_F(ObjectPoolTest, RecyclingKeepsTheWorldPlacementAndSpawningKeepsTheWorldScale) {
  struct Case {
    const char* name;
    bool nested;  // the pool's object under another object
  };
  for (const Case c : {Case{"pool at the top", false}, Case{"pool nested", true}}) {
    SCOPED_TRACE(c.name);
    Runtime fresh{RuntimeConfig{"", "", 60.0}};
    Transform& home = CreateObjectPool::instance()->transform();
    if (c.nested) home.SetParent(&SceneObject::Create("Holder")->transform(), false);
    // Offset, turned and unevenly scaled, so that a recycle which ignored any part of the pool's
    // own transform would give visibly different local values.
    home.localPosition = {5, 0, -2};
    home.localRotation = EulerToQuat({0, 30, 10});
    home.localScale = {2, 2, 4};
    CreateObjectPool::CreatePool(bullet, 0);
    SceneObject* a = CreateObjectPool::Spawn(bullet, glm::vec3(1, 2, 3), EulerToQuat({10, 20, 30}));
    // Changed after the spawn, since this is what a caller may do with an instance. The new scale
    // has to survive both the recycle and the next spawn.
    a->transform().localScale = {1, 3, 1};
    // A plain object with the same placement, moved under the pool by the world-keeping form of
    // SetParent. It supplies the local values that Recycle is expected to reach, so the test need
    // not work them out by hand.
    SceneObject* reference = SceneObject::Create("Reference");
    reference->transform().localPosition = a->transform().localPosition;
    reference->transform().localRotation = a->transform().localRotation;
    reference->transform().localScale = a->transform().localScale;
    reference->transform().SetParent(&home, true);

    CreateObjectPool::Recycle(a);
    ExpectNear(a->transform().position(), glm::vec3(1, 2, 3));
    ExpectNear(a->transform().localPosition, reference->transform().localPosition);
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is taken; close to 1 means equal.
    EXPECT_GT(std::abs(glm::dot(a->transform().localRotation, reference->transform().localRotation)),
              1 - 1e-5f);
    ExpectNear(a->transform().localScale, reference->transform().localScale);

    SceneObject* parent = SceneObject::Create("Big");
    // Under a parent scaled by 3, keeping the world scale (1, 3, 1) means a local scale of about
    // (1/3, 1, 1/3). An instance that kept its local scale would look three times too big.
    parent->transform().localScale = glm::vec3(3);
    ASSERT_EQ(CreateObjectPool::Spawn(bullet, &parent->transform()), a);
    ExpectNear(a->transform().lossyScale(), glm::vec3(1, 3, 1));
  }
}

TEST_F(ObjectPoolTest, AnUnpooledTemplateIsInstantiatedUntrackedAndRecyclingDestroysIt) {
  SceneObject* o = CreateObjectPool::Spawn(bullet, glm::vec3(4, 0, 0));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->transform().localPosition, glm::vec3(4, 0, 0));
  EXPECT_FALSE(CreateObjectPool::IsSpawned(o));
  EXPECT_EQ(CreateObjectPool::CountSpawned(bullet), 0);
  // Taken before the recycle, because the raw pointer cannot tell afterwards whether the object
  // was destroyed.
  Handle<SceneObject> h = o;
  CreateObjectPool::Recycle(o);
  EXPECT_FALSE(h);
}

TEST_F(ObjectPoolTest, AReadyInstanceDestroyedBehindThePoolsBackIsSkippedByTheNextSpawn) {
  CreateObjectPool::CreatePool(bullet, 2);
  const auto ready = CreateObjectPool::GetPooled(bullet);
  // The pool is not told about this. It has to notice by itself, both when counting, where 2
  // becomes 1, and when choosing the next instance.
  Destroy(ready[0]);
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 1);
  EXPECT_EQ(CreateObjectPool::Spawn(bullet), ready[1]);
  // Both original instances are used up by now, so this one is a new copy, tracked like the other.
  SceneObject* fresh = CreateObjectPool::Spawn(bullet);
  EXPECT_NE(fresh, ready[0]);
  EXPECT_TRUE(fresh->IsAlive());
  EXPECT_EQ(CreateObjectPool::CountSpawned(bullet), 2);
}

TEST_F(ObjectPoolTest, ALiveTemplateDestroyedAfterItsPoolWasMadeStillHandsOutItsReadyInstances) {
  SceneObject* live = SceneObject::Create("Crate");
  CreateObjectPool::CreatePool(live, 1);
  // The handle keeps the template's identity as a key after the object is gone, so its pool can
  // still be found.
  Handle<SceneObject> templ = live;
  Destroy(live);
  // Only the ready instance is needed here, not the template itself. The next spawn would have to
  // copy the template, so it gives null: callers that use live templates must be ready for that.
  SceneObject* o = CreateObjectPool::Spawn(templ);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(CreateObjectPool::IsSpawned(o));
  EXPECT_EQ(CreateObjectPool::Spawn(templ), nullptr) << "no copy can be made of a destroyed object";
}

// ---- recycling ---------------------------------------------------------------------------------

TEST_F(ObjectPoolTest, ObjectsThePoolDoesNotKnowAreDestroyedOnRecycle) {
  CreateObjectPool::CreatePool(bullet, 0);
  Handle<SceneObject> stranger = SceneObject::Create("Stranger");
  CreateObjectPool::Recycle(stranger.Get());
  EXPECT_FALSE(stranger);

  // A template without a pool cannot take an object either, even one spawned from a pooled one.
  Handle<SceneObject> spawned = CreateObjectPool::Spawn(bullet);
  // The template passed in decides, not the one the object came from. Shell has no pool, so the
  // object is destroyed and not sent back to bullet; bullet's spawned count drops and no pool is
  // made for shell.
  CreateObjectPool::Recycle(spawned.Get(), shell);
  EXPECT_FALSE(spawned);
  EXPECT_EQ(CreateObjectPool::CountSpawned(bullet), 0);
  EXPECT_EQ(CreateObjectPool::CountPooled(shell), 0);
}

TEST_F(ObjectPoolTest, RecyclingAReadyInstanceAgainChangesNothing) {
  CreateObjectPool::CreatePool(bullet, 1);
  SceneObject* ready = CreateObjectPool::GetPooled(bullet)[0];
  // Neither form may add the object a second time. If it stood in the ready list twice, two spawns
  // would hand the same object to two owners.
  CreateObjectPool::Recycle(ready);
  CreateObjectPool::Recycle(ready, bullet);
  EXPECT_TRUE(ready->IsAlive());
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 1);
  SceneObject* first = CreateObjectPool::Spawn(bullet);
  SceneObject* second = CreateObjectPool::Spawn(bullet);
  EXPECT_EQ(first, ready);
  EXPECT_NE(second, first) << "two spawns must never share an object";
}

TEST_F(ObjectPoolTest, RecyclingWithATemplateAdoptsAnObjectThePoolNeverHandedOut) {
  CreateObjectPool::CreatePool(bullet, 0);
  SceneObject* stranger = SceneObject::Create("Stranger");
  // With a template that has a pool, an unknown object is switched off and joins the ready
  // instances. Without the template argument the same object would be destroyed.
  CreateObjectPool::Recycle(stranger, bullet);
  EXPECT_FALSE(stranger->activeSelf());
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 1);
  EXPECT_EQ(CreateObjectPool::Spawn(bullet), stranger);
}

TEST_F(ObjectPoolTest, RecycleAllRecyclesInSpawnOrderAndForgetsInstancesDestroyedBehindItsBack) {
  CreateObjectPool::CreatePool(bullet, 0);
  CreateObjectPool::CreatePool(shell, 0);
  std::vector<SceneObject*> bullets;
  for (int i = 0; i < 4; ++i) bullets.push_back(CreateObjectPool::Spawn(bullet));
  SceneObject* s1 = CreateObjectPool::Spawn(shell);
  SceneObject* s2 = CreateObjectPool::Spawn(shell);

  CreateObjectPool::RecycleAll(bullet);
  // The whole list is compared, so the order counts as well: the instance spawned first is the
  // first to be ready again.
  EXPECT_EQ(CreateObjectPool::GetPooled(bullet), bullets);
  EXPECT_EQ(CreateObjectPool::CountSpawned(bullet), 0);
  EXPECT_EQ(CreateObjectPool::CountSpawned(shell), 2);

  Destroy(s1);
  EXPECT_EQ(CreateObjectPool::CountSpawned(shell), 1);
  // Takes one of the four ready bullets, leaving three, so that the call without a template has
  // something to recycle in both pools.
  CreateObjectPool::Spawn(bullet);
  CreateObjectPool::RecycleAll();
  EXPECT_EQ(CreateObjectPool::GetPooled(shell), (CreateObjectPool::ObjectList{s2}));
  EXPECT_EQ(CreateObjectPool::CountSpawned(shell), 0);
  // The three ready bullets and the returned one make four. With s2, the only shell left after s1
  // was destroyed, that gives five in all.
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 4);
  EXPECT_EQ(CreateObjectPool::CountAllPooled(), 5);
}

TEST_F(ObjectPoolTest, RecycleAllRunFromARecyclesOwnHandlersStillRecyclesEverything) {
  CreateObjectPool::CreatePool(bullet, 0);
  CreateObjectPool::CreatePool(shell, 0);
  SceneObject* b1 = CreateObjectPool::Spawn(bullet);
  CreateObjectPool::Spawn(bullet);
  CreateObjectPool::Spawn(shell);
  CreateObjectPool::Spawn(shell);
  // Going away, the first bullet takes the shells with it.
  ProbeOf(b1).onDisable = [&] { CreateObjectPool::RecycleAll(shell); };
  // The first recycle runs the hook, which recycles the shells while this call is still at work.
  // It must cope with spawned instances vanishing under it, and neither skip a bullet nor park a
  // shell twice, which would make the count exceed 2.
  CreateObjectPool::RecycleAll();
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 2);
  EXPECT_EQ(CreateObjectPool::CountPooled(shell), 2);
  EXPECT_EQ(CreateObjectPool::CountSpawned(bullet) + CreateObjectPool::CountSpawned(shell), 0);
}

// ---- counts, lists and destroying --------------------------------------------------------------

TEST_F(ObjectPoolTest, ListsKeepTheirEarlierContentsOnlyWhenAskedTo) {
  // Three made and two spawned leaves one ready and two out, so the two getters give lists of
  // different lengths.
  CreateObjectPool::CreatePool(bullet, 3);
  for (int i = 0; i < 2; ++i) CreateObjectPool::Spawn(bullet);
  SceneObject* marker = SceneObject::Create("Marker");
  using Getter =
      CreateObjectPool::ObjectList& (*)(const game::PoolTemplate&, CreateObjectPool::ObjectList&, bool);
  // The function-pointer type picks the overload that fills a caller's list, as the plain names
  // are overloaded.
  const std::vector<std::pair<const char*, Getter>> getters = {{"GetPooled", &CreateObjectPool::GetPooled},
                                                               {"GetSpawned", &CreateObjectPool::GetSpawned}};
  for (const auto& [name, get] : getters) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(name) + (append ? " appending" : " replacing"));
      CreateObjectPool::ObjectList list{marker};
      CreateObjectPool::ObjectList& out = get(bullet, list, append);
      // The list passed in is the one returned, so calls can be chained without a copy.
      EXPECT_EQ(&out, &list);
      const size_t own = std::string(name) == "GetPooled" ? 1 : 2;
      EXPECT_EQ(list.size(), own + (append ? 1 : 0));
      // Appending keeps the marker in front; replacing drops it.
      EXPECT_EQ(list.front() == marker, append);
      // A template without a pool answers nothing.
      CreateObjectPool::ObjectList other{marker};
      get(shell, other, append);
      // Replacing clears the caller's list even when the template has no pool, so old contents are
      // not mistaken for an answer.
      EXPECT_EQ(other.size(), append ? 1u : 0u);
    }
  }
  EXPECT_EQ(CreateObjectPool::CountPooled(shell), 0);
  EXPECT_EQ(CreateObjectPool::CountSpawned(shell), 0);
}

TEST_F(ObjectPoolTest, DestroyPooledEmptiesThePoolButKeepsIt) {
  CreateObjectPool::CreatePool(bullet, 3);
  SceneObject* out = CreateObjectPool::Spawn(bullet);
  // Taken after the spawn, so it holds only the two ready instances and not the one in use.
  const auto ready = CreateObjectPool::GetPooled(bullet);
  CreateObjectPool::DestroyPooled(bullet);
  for (SceneObject* o : ready) EXPECT_FALSE(o->IsAlive());
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 0);
  EXPECT_TRUE(CreateObjectPool::IsSpawned(out));
  CreateObjectPool::Recycle(out);
  EXPECT_TRUE(out->IsAlive()) << "the pool is still there to take it back";
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 1);

  CreateObjectPool::DestroyPooled(shell);  // no pool: nothing happens, and none is made
  // An untracked result shows that shell still has no pool after DestroyPooled.
  EXPECT_FALSE(CreateObjectPool::IsSpawned(CreateObjectPool::Spawn(shell)));
}

TEST_F(ObjectPoolTest, DestroyAllLeavesAnEmptyPoolAndNoSpawnedInstances) {
  CreateObjectPool::CreatePool(bullet, 2);
  std::vector<Handle<SceneObject>> all;
  for (int i = 0; i < 3; ++i) all.push_back(CreateObjectPool::Spawn(bullet));
  // Spawned while shell has no pool yet, so it is an untracked copy; the pool made on the next
  // line does not take it in.
  all.push_back(CreateObjectPool::Spawn(shell));
  CreateObjectPool::CreatePool(shell, 1);
  Handle<SceneObject> keptShell = CreateObjectPool::Spawn(shell);
  // The three spawns above used up the two ready bullets and made a third, so this makes a fourth
  // and parks it. DestroyAll then has both spawned and ready instances to remove.
  CreateObjectPool::Recycle(CreateObjectPool::Spawn(bullet));  // one ready among them too
  CreateObjectPool::DestroyAll(bullet);
  // Only the first three handles are bullets; the fourth is the untracked shell.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(all[i]);
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 0);
  EXPECT_EQ(CreateObjectPool::CountSpawned(bullet), 0);
  EXPECT_TRUE(keptShell) << "other templates are left alone";
  // A tracked spawn shows that the emptied pool itself still exists.
  EXPECT_TRUE(CreateObjectPool::IsSpawned(CreateObjectPool::Spawn(bullet)));
  // Destroyed objects are freed later, not inside DestroyAll, so a frame is run to let that happen
  // within the test.
  rt.RunFrame();  // the deferred frees happen without trouble
}

// ---- start-up pools ----------------------------------------------------------------------------

TEST_F(ObjectPoolTest, StartupPoolsFillAtTheTimeTheirModeSelectsAndOnlyOnce) {
  struct Case {
    Mode mode;
    int afterCreation, afterFirstFrame, afterManualCall;
  };
  // The three numbers are the ready count after activation, after one frame and after the manual
  // calls. BeforeFirstFrame reads 0, 3, 3: nothing until a frame runs, then all three.
  for (const Case& c : {Case{Mode::AtCreation, 3, 3, 3}, Case{Mode::BeforeFirstFrame, 0, 3, 3},
                        Case{Mode::CallManually, 0, 0, 3}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Runtime fresh{RuntimeConfig{"", "", 60.0}};
    auto templ = MakePrefab("Bullet");
    // Set up on an inactive object, so the fields are in place when the component is created.
    SceneObject* holder = SceneObject::Create("Pools");
    holder->SetActive(false);
    CreateObjectPool* pool = holder->AddComponent<CreateObjectPool>();
    pool->startupPoolMode = c.mode;
    // The second entry has no template and must be passed over without stopping the fill.
    pool->startupPools = {{3, templ}, {2, nullptr}};
    // The component is created here, and with Mode::AtCreation the pools are filled before this
    // call returns.
    holder->SetActive(true);
    EXPECT_EQ(CreateObjectPool::CountPooled(templ), c.afterCreation);
    fresh.RunFrame();
    EXPECT_EQ(CreateObjectPool::CountPooled(templ), c.afterFirstFrame);
    // Called twice on purpose. In the manual mode the first call fills the pool and the second
    // adds nothing; in the other modes both do nothing, so the count stays at 3 and does not grow
    // to 6.
    pool->CreateStartupPools();
    pool->CreateStartupPools();
    EXPECT_EQ(CreateObjectPool::CountPooled(templ), c.afterManualCall);
    EXPECT_TRUE(pool->startupPoolsCreated);
    EXPECT_EQ(CreateObjectPool::instance(), pool);
  }
}

// Serves the loaded templates a scene file names by resource path.
class TemplateSource final : public AssetSource {
 public:
  std::shared_ptr<Template> bullet;
  std::shared_ptr<Asset> LoadAsset(std::string_view path, std::type_index kind) override {
    // Both the path and the requested kind must match; anything else gets null.
    return path == "Prefab/Bullet" && kind == std::type_index(typeid(Template)) ? bullet : nullptr;
  }
};

TEST_F(ObjectPoolTest, AScenePoolFillsItsStartupPoolsFromResourcePathsAndObjectsOfItsTree) {
  TemplateSource source;
  source.bullet = bullet;
  // The two entries name their templates in different ways: a string is a resource path served by
  // the source above, while a "ref" object points to the Crate in the pool object's own tree, a
  // live template.
  const nlohmann::json scene = {
      {"objects",
       {{{"name", "Pools"},
         {"components",
          {{{"type", "CreateObjectPool"},
            {"startupPoolMode", "AtCreation"},
            {"startupPools",
             {{{"size", 3}, {"template", "Prefab/Bullet"}},
              {{"size", 2}, {"template", {{"ref", "Crate"}}}}}}}}},
         {"children", {{{"name", "Crate"}, {"components", {{{"type", "PoolProbe"}}}}}}}}}}};
  // With AtCreation the pools are full when this returns, so the counts below are read without
  // running a frame.
  BuildScene(scene, "scenes/test.scene.json", &source, nullptr);
  SceneObject* pools = rt.FindObject("Pools");
  ASSERT_NE(pools, nullptr);
  EXPECT_EQ(CreateObjectPool::instance(), pools->GetComponent<CreateObjectPool>());
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 3);
  SceneObject* crate = &pools->transform().Find("Crate")->gameObject();
  EXPECT_EQ(CreateObjectPool::CountPooled(crate), 2);
  // The crate is an ordinary object of the scene as well as a template, so it stays active while
  // its two copies do not.
  EXPECT_TRUE(crate->activeSelf());
  for (SceneObject* o : CreateObjectPool::GetPooled(crate)) EXPECT_EQ(ProbeOf(o).awakes, 0);

  // A copy of the pool object becomes the pool and fills its own start-up pools: the same loaded
  // template, and the copy's own child in place of the original's.
  SceneObject* copy = Instantiate(*pools);
  // From here on the static functions ask the copy's pool. That is why the original crate counts 0
  // below: its two instances belong to the first pool.
  EXPECT_EQ(CreateObjectPool::instance(), copy->GetComponent<CreateObjectPool>());
  EXPECT_EQ(CreateObjectPool::CountPooled(bullet), 3);
  EXPECT_EQ(CreateObjectPool::CountPooled(crate), 0);
  EXPECT_EQ(CreateObjectPool::CountPooled(&copy->transform().Find("Crate")->gameObject()), 2);
}

TEST_F(ObjectPoolTest, AStartupPoolWithABadModeNameIsRefusedWithTheField) {
  const nlohmann::json scene = {
      {"objects",
       {{{"name", "Pools"},
         {"components", {{{"type", "CreateObjectPool"}, {"startupPoolMode", "Sometimes"}}}}}}}};
  try {
    BuildScene(scene, "scenes/test.scene.json", nullptr, nullptr);
    FAIL() << "accepted";
  } catch (const LoadError& e) {
    // The message has to name the field, so that whoever wrote the scene file can find the bad
    // value.
    EXPECT_NE(std::string(e.what()).find("startupPoolMode"), std::string::npos) << e.what();
  }
}

// ---- component kinds and extensions ------------------------------------------------------------

TEST_F(ObjectPoolTest, ComponentFormsWorkOnTheComponentsObjectAndAnswerComponents) {
  SceneObject* live = SceneObject::Create("Crate");
  PoolProbe* templ = live->AddComponent<PoolProbe>();
  // Different from the default 0, so the spawned copy shows that field values are carried over.
  templ->value = 7;
  // The pool is kept for the component's object. The component forms look up the same kind on each
  // instance and hand that back in place of the object.
  CreateObjectPool::CreatePool(templ, 2);
  PoolProbe* spawned = CreateObjectPool::Spawn(templ, glm::vec3(1, 0, 0));
  ASSERT_NE(spawned, nullptr);
  EXPECT_EQ(spawned->value, 7);
  EXPECT_EQ(spawned->transform().localPosition, glm::vec3(1, 0, 0));
  EXPECT_EQ(CreateObjectPool::CountSpawned(templ), 1);
  EXPECT_EQ(CreateObjectPool::GetSpawned(templ), (std::vector<PoolProbe*>{spawned}));
  std::vector<PoolProbe*> list{templ};
  // One of the two instances is out, so appending the remaining ready one to the template already
  // in the list makes two.
  CreateObjectPool::GetPooled(templ, list, true);
  EXPECT_EQ(list.size(), 2u);
  CreateObjectPool::Recycle(spawned);
  EXPECT_EQ(CreateObjectPool::CountPooled(templ), 2);
  CreateObjectPool::DestroyAll(templ);
  EXPECT_EQ(CreateObjectPool::CountPooled(templ), 0);

  // A loaded template with the kind named.
  CreateObjectPool::CreatePool(bullet, 1);
  // A loaded template does not say which component is wanted, so the kind is given explicitly; the
  // null argument means no parent.
  PoolProbe* fromPrefab = CreateObjectPool::Spawn<PoolProbe>(bullet, nullptr);
  ASSERT_NE(fromPrefab, nullptr);
  EXPECT_TRUE(CreateObjectPool::IsSpawned(&fromPrefab->gameObject()));
}

TEST_F(ObjectPoolTest, ExtensionsForwardWithTheirDefaults) {
  // The default size is 0: a pool is made but nothing is ready in it.
  ObjectPoolExtensions::CreatePool(bullet);
  EXPECT_EQ(ObjectPoolExtensions::CountPooled(bullet), 0);
  SceneObject* a = ObjectPoolExtensions::Spawn(bullet, glm::vec3(0, 1, 0));
  EXPECT_EQ(ObjectPoolExtensions::CountSpawned(bullet), 1) << "the empty pool tracks what it spawns";
  EXPECT_EQ(ObjectPoolExtensions::GetSpawned(bullet), (CreateObjectPool::ObjectList{a}));
  ObjectPoolExtensions::Recycle(a);
  // The two nulls must be gone afterwards, because the extension replaces the list's contents
  // unless told otherwise.
  CreateObjectPool::ObjectList list{nullptr, nullptr};
  EXPECT_EQ(ObjectPoolExtensions::GetPooled(bullet, list), (CreateObjectPool::ObjectList{a}));

  SceneObject* live = SceneObject::Create("Crate");
  PoolProbe* templ = live->AddComponent<PoolProbe>();
  ObjectPoolExtensions::CreatePool(templ, 1);
  PoolProbe* p = ObjectPoolExtensions::Spawn(templ);
  EXPECT_EQ(ObjectPoolExtensions::GetSpawned(templ), (std::vector<PoolProbe*>{p}));
  // Reaches the spawned instance too, so the count falls from 1 to 0.
  ObjectPoolExtensions::DestroyAll(templ);
  EXPECT_EQ(ObjectPoolExtensions::CountSpawned(templ), 0);
}

}  // namespace
