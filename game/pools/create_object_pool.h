#pragma once
// A pool of template instances. Spawning takes a ready instance of the template if there is one
// (else makes a copy); recycling hands it back, deactivated and parked under the pool's own scene
// object, so the next spawn reuses it instead of building a new tree. Pools can be filled ahead
// of time from the component's start-up pools.
//
// One CreateObjectPool component is the pool; the static operations reach it through instance(),
// which finds or makes it. The reference to it and the recycling scratch list live in the
// runtime's registry (ObjectPoolState), so every runtime starts with no pool at all.
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/runtime.h"
#include "engine/scene/scene_object.h"
#include "engine/serial/registry.h"
#include "game/pools/pool_template.h"

namespace game {

template <class T>
concept PoolComponent = std::derived_from<T, engine::Component>;

class CreateObjectPool : public engine::Component {
 public:
  enum class StartupPoolMode : int32_t { AtCreation = 0, BeforeFirstFrame = 1, CallManually = 2 };

  struct StartupPool {
    int32_t size = 0;        // instances to make in advance
    PoolTemplate template_;  // "template" in stored data
    static void Describe(engine::TypeBuilder<StartupPool>& t);
  };

  using ObjectList = std::vector<engine::SceneObject*>;

  // Set on the component (scene data or code before it is created).
  StartupPoolMode startupPoolMode = StartupPoolMode::AtCreation;
  std::vector<StartupPool> startupPools;
  bool startupPoolsCreated = false;  // set by the first CreateStartupPools()

  static void Describe(engine::TypeBuilder<CreateObjectPool>& t);

  // The pool: the one last created, else one found in the scene, else a new scene object
  // "ObjectPool" at the origin carrying one.
  static CreateObjectPool* instance();

  // Fills the start-up pools; only the first call does anything.
  void CreateStartupPools();

  // A pool for the template, filled with initialPoolSize inactive copies. Nothing happens for no
  // template or for a template that already has a pool (whatever the size).
  static void CreatePool(const PoolTemplate& templ, int initialPoolSize);

  // An instance under parent (null: the top of the scene) at the given local placement, active.
  // Null only when the template is none or a destroyed live object with no ready instance left.
  static engine::SceneObject* Spawn(const PoolTemplate& templ, engine::Transform* parent, glm::vec3 position,
                                    glm::quat rotation);
  static engine::SceneObject* Spawn(const PoolTemplate& templ, engine::Transform* parent, glm::vec3 position);
  static engine::SceneObject* Spawn(const PoolTemplate& templ, glm::vec3 position, glm::quat rotation);
  static engine::SceneObject* Spawn(const PoolTemplate& templ, engine::Transform* parent);
  static engine::SceneObject* Spawn(const PoolTemplate& templ, glm::vec3 position);
  static engine::SceneObject* Spawn(const PoolTemplate& templ);

  // Hands a spawned instance back to its template's pool. An object the pool did not hand out is
  // destroyed; one that is already ready is left as it is.
  static void Recycle(engine::SceneObject* obj);
  // Hands obj to the pool of `templ`. Destroyed instead when the template has no pool; left as it
  // is when it is already ready.
  static void Recycle(engine::SceneObject* obj, const PoolTemplate& templ);
  // Recycles every spawned instance of the template (or of all templates), in the order they were
  // spawned. Instances destroyed behind the pool's back are forgotten, not recycled.
  static void RecycleAll(const PoolTemplate& templ);
  static void RecycleAll();

  static bool IsSpawned(const engine::SceneObject* obj);
  // Counts and lists leave out instances destroyed behind the pool's back. A template without a
  // pool has nothing ready.
  static int CountPooled(const PoolTemplate& templ);
  static int CountSpawned(const PoolTemplate& templ);
  static int CountAllPooled();
  // Appends the ready (or spawned) instances of the template to `list`, cleared first unless
  // appendList; returns it. The forms without a list return a new one.
  static ObjectList& GetPooled(const PoolTemplate& templ, ObjectList& list, bool appendList);
  static ObjectList GetPooled(const PoolTemplate& templ);
  static ObjectList& GetSpawned(const PoolTemplate& templ, ObjectList& list, bool appendList);
  static ObjectList GetSpawned(const PoolTemplate& templ);

  // Destroys the ready instances of the template; its pool stays, empty.
  static void DestroyPooled(const PoolTemplate& templ);
  // Recycles the spawned instances of the template, then destroys all of them.
  static void DestroyAll(const PoolTemplate& templ);

  // The same operations for a component kind: the template is the component's scene object,
  // Spawn answers the kind's component of the instance, and the lists hold one component per
  // instance that has one. Spawn<T> also takes any template with the kind named explicitly.
  template <PoolComponent T>
  static void CreatePool(T* templ, int initialPoolSize) {
    CreatePool(Of(templ), initialPoolSize);
  }
  template <PoolComponent T>
  static T* Spawn(const PoolTemplate& templ, engine::Transform* parent, glm::vec3 position,
                  glm::quat rotation) {
    return ComponentOf<T>(Spawn(templ, parent, position, rotation));
  }
  template <PoolComponent T>
  static T* Spawn(const PoolTemplate& templ, engine::Transform* parent, glm::vec3 position) {
    return ComponentOf<T>(Spawn(templ, parent, position));
  }
  template <PoolComponent T>
  static T* Spawn(const PoolTemplate& templ, glm::vec3 position, glm::quat rotation) {
    return ComponentOf<T>(Spawn(templ, position, rotation));
  }
  template <PoolComponent T>
  static T* Spawn(const PoolTemplate& templ, engine::Transform* parent) {
    return ComponentOf<T>(Spawn(templ, parent));
  }
  template <PoolComponent T>
  static T* Spawn(const PoolTemplate& templ, glm::vec3 position) {
    return ComponentOf<T>(Spawn(templ, position));
  }
  template <PoolComponent T>
  static T* Spawn(const PoolTemplate& templ) {
    return ComponentOf<T>(Spawn(templ));
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, engine::Transform* parent, glm::vec3 position, glm::quat rotation) {
    return Spawn<T>(Of(templ), parent, position, rotation);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, engine::Transform* parent, glm::vec3 position) {
    return Spawn<T>(Of(templ), parent, position);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, glm::vec3 position, glm::quat rotation) {
    return Spawn<T>(Of(templ), position, rotation);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, engine::Transform* parent) {
    return Spawn<T>(Of(templ), parent);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, glm::vec3 position) {
    return Spawn<T>(Of(templ), position);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ) {
    return Spawn<T>(Of(templ));
  }
  template <PoolComponent T>
  static void Recycle(T* obj) {
    Recycle(obj ? &obj->gameObject() : nullptr);
  }
  template <PoolComponent T>
  static void Recycle(T* obj, T* templ) {
    Recycle(obj ? &obj->gameObject() : nullptr, Of(templ));
  }
  template <PoolComponent T>
  static void RecycleAll(T* templ) {
    RecycleAll(Of(templ));
  }
  template <PoolComponent T>
  static int CountPooled(T* templ) {
    return CountPooled(Of(templ));
  }
  template <PoolComponent T>
  static int CountSpawned(T* templ) {
    return CountSpawned(Of(templ));
  }
  template <PoolComponent T>
  static std::vector<T*>& GetPooled(T* templ, std::vector<T*>& list, bool appendList) {
    return Components(GetPooled(Of(templ)), list, appendList);
  }
  template <PoolComponent T>
  static std::vector<T*> GetPooled(T* templ) {
    std::vector<T*> list;
    GetPooled(templ, list, false);
    return list;
  }
  template <PoolComponent T>
  static std::vector<T*>& GetSpawned(T* templ, std::vector<T*>& list, bool appendList) {
    return Components(GetSpawned(Of(templ)), list, appendList);
  }
  template <PoolComponent T>
  static std::vector<T*> GetSpawned(T* templ) {
    std::vector<T*> list;
    GetSpawned(templ, list, false);
    return list;
  }
  template <PoolComponent T>
  static void DestroyPooled(T* templ) {
    DestroyPooled(Of(templ));
  }
  template <PoolComponent T>
  static void DestroyAll(T* templ) {
    DestroyAll(Of(templ));
  }

 protected:
  void Awake() override;
  void Start() override;

 private:
  using Key = PoolTemplate::Key;
  using KeyHash = PoolTemplate::KeyHash;

  // Ready instances of one template, oldest first: recycles append, spawns take from the front.
  // A vector with a moving front rather than a deque, so steady spawn/recycle cycles allocate
  // nothing once the vector has grown to the largest pool size seen.
  class ReadyList {
   public:
    bool empty() const { return head_ == items_.size(); }
    void push_back(engine::Handle<engine::SceneObject> h) { items_.push_back(h); }
    engine::Handle<engine::SceneObject> pop_front();
    void clear() {
      items_.clear();
      head_ = 0;
    }
    bool contains(const engine::SceneObject* obj) const;
    auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() const { return items_.end(); }

   private:
    std::vector<engine::Handle<engine::SceneObject>> items_;
    size_t head_ = 0;  // items_[0, head_) were taken and wait to be compacted away
  };

  struct Pool {
    PoolTemplate templ;  // kept so copies can be made (and a loaded template outlives its key)
    ReadyList ready;
  };
  struct Spawned {
    Key templ;
    uint64_t order;  // spawn sequence: RecycleAll goes in this order
  };
  using SpawnedMap = std::unordered_map<uint64_t, Spawned>;  // by ObjectId

  static uint64_t ObjectId(const engine::SceneObject* obj) {
    return (uint64_t(obj->Slot()) << 32) | obj->Generation();
  }
  template <PoolComponent T>
  static PoolTemplate Of(T* component) {
    return component ? PoolTemplate(&component->gameObject()) : PoolTemplate();
  }
  template <PoolComponent T>
  static T* ComponentOf(engine::SceneObject* obj) {
    return obj ? obj->GetComponent<T>() : nullptr;
  }
  template <PoolComponent T>
  static std::vector<T*>& Components(const ObjectList& objects, std::vector<T*>& list, bool appendList) {
    if (!appendList) list.clear();
    for (engine::SceneObject* o : objects)
      if (T* c = o->GetComponent<T>()) list.push_back(c);
    return list;
  }

  Pool* FindPool(const Key& key);
  bool IsReady(const engine::SceneObject* obj) const;
  engine::SceneObject* Place(engine::SceneObject& obj, engine::Transform* parent, glm::vec3 position,
                             glm::quat rotation);
  void Track(engine::SceneObject& obj, const Key& templ);
  void Untrack(SpawnedMap::iterator it);
  void RecycleInto(engine::SceneObject& obj, Pool& pool);
  // Makes t a child of home, keeping its world placement.
  static void Park(engine::Transform& t, engine::Transform& home);
  void RecycleMatching(const Key* templ);

  // One entry per template that has a pool.
  std::unordered_map<Key, Pool, KeyHash> pooledObjects;
  // Every instance handed out by a pooled spawn and not yet recycled, with its template.
  SpawnedMap spawnedObjects;
  // Map nodes of recycled instances, reused by the next spawns so that cycles allocate nothing.
  std::vector<SpawnedMap::node_type> spareNodes_;
  uint64_t nextOrder_ = 0;
};

// What the design keeps static: the pool and the recycling scratch list. A runtime service.
struct ObjectPoolState {
  explicit ObjectPoolState(engine::Runtime& rt);
  ~ObjectPoolState();
  ObjectPoolState(const ObjectPoolState&) = delete;  // its address is remembered (see Current)
  ObjectPoolState& operator=(const ObjectPoolState&) = delete;

  // The current runtime's state. Every pool operation starts here, and a registry lookup hashes
  // the type's name, so the last answer is remembered with its runtime; a state forgets itself
  // when its runtime tears it down, so the remembered answer never outlives it.
  static ObjectPoolState& Current();

  engine::Runtime* runtime;
  engine::Handle<CreateObjectPool> _instance;  // falsy once the pool's object is destroyed
  struct Entry {
    uint64_t order;
    engine::Handle<engine::SceneObject> obj;
  };
  // Spawned instances about to be recycled; empty between calls. A recycle can run handlers
  // (OnDisable) that recycle again, so a nested call takes its own list instead of this one.
  std::vector<Entry> tempList;
  bool tempListInUse = false;
};

// Registers CreateObjectPool with the component registry (idempotent).
void RegisterPoolComponents();

}  // namespace game

template <>
struct engine::EnumTraits<game::CreateObjectPool::StartupPoolMode> {
  static std::span<const engine::EnumEntry<game::CreateObjectPool::StartupPoolMode>> Entries();
};
