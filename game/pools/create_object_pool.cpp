/*
 * Reuses scene objects by keeping inactive copies in a first-in, first-out list per template.
 * Spawn takes the oldest live copy, or instantiates one when the list is empty, and records it in
 * spawnedObjects. Recycle uses that record to find the pool, then lists the object, parks it under
 * the pool component and deactivates it. The lists hold handles and the records hold ids, so
 * objects destroyed elsewhere can be recognised and skipped. The static functions share one
 * component per runtime, which instance() finds or creates.
 */
#include "game/pools/create_object_pool.h"

#include <algorithm>
#include <array>

#include "engine/scene/runtime.h"

namespace game {

using engine::Handle;
using engine::SceneObject;
using engine::Transform;

namespace {

ObjectPoolState& State() {
  return ObjectPoolState::Current();
}

ObjectPoolState* g_lastState = nullptr;  // the state Current() answered last, while it exists

// Undoes the packing of the ids that key spawnedObjects: the high 32 bits are the first argument
// and the low 32 the second, so 0x0000000500000002 gives 5 and 2.
Handle<SceneObject> HandleOf(uint64_t id) {
  return Handle<SceneObject>::FromIds(static_cast<uint32_t>(id >> 32), static_cast<uint32_t>(id));
}

}  // namespace

ObjectPoolState::ObjectPoolState(engine::Runtime& rt) : runtime(&rt) {}

ObjectPoolState::~ObjectPoolState() {
  // Without this the cached pointer would outlive its state. The test leaves the cache alone when
  // it belongs to another runtime.
  if (g_lastState == this) g_lastState = nullptr;
}

ObjectPoolState& ObjectPoolState::Current() {
  engine::Runtime& rt = engine::Runtime::Current();
  // The service lookup is needed only when the current runtime differs from the one answered last.
  if (g_lastState && g_lastState->runtime == &rt) return *g_lastState;
  g_lastState = &rt.Service<ObjectPoolState>();
  return *g_lastState;
}

// ---- registration -----------------------------------------------------------------------------

void CreateObjectPool::StartupPool::Describe(engine::TypeBuilder<StartupPool>& t) {
  t.Field("size", &StartupPool::size)
      .Custom(
          "template",
          // A resource path names a loaded template; {"ref": ...} a live object of the same tree.
          [](StartupPool& s, const nlohmann::json& v, engine::ReadContext& ctx) {
            if (v.is_object()) {
              Handle<SceneObject> live;
              engine::FieldCodec<Handle<SceneObject>>::Read(live, v, ctx);
              s.template_ = PoolTemplate(live);
            } else {
              std::shared_ptr<engine::Template> prefab;
              engine::FieldCodec<std::shared_ptr<engine::Template>>::Read(prefab, v, ctx);
              s.template_ = PoolTemplate(prefab);
            }
          },
          [](const StartupPool& s, engine::WriteContext& ctx) -> nlohmann::json {
            // Writes the two forms the reader above accepts: an asset reference for a loaded
            // template, otherwise an object reference.
            if (const auto& prefab = s.template_.prefab())
              return ctx.AssetRef(std::const_pointer_cast<engine::Template>(prefab),
                                  std::type_index(typeid(engine::Template)));
            return ctx.Ref(s.template_.live());
          });
}

void CreateObjectPool::Describe(engine::TypeBuilder<CreateObjectPool>& t) {
  // startupPoolsCreated is run-time state: a copy of a pool fills its own start-up pools.
  t.Field("startupPoolMode", &CreateObjectPool::startupPoolMode)
      .Field("startupPools", &CreateObjectPool::startupPools);
}

void RegisterPoolComponents() {
  engine::ComponentRegistry::Global().Register<CreateObjectPool>("CreateObjectPool");
}

// ---- the instance and its lifecycle -----------------------------------------------------------

CreateObjectPool* CreateObjectPool::instance() {
  ObjectPoolState& state = State();
  // Three steps, cheapest first: the remembered component, a search of the runtime, then a new
  // "ObjectPool" object. The handle comes back empty once its component is gone, so a destroyed
  // pool is replaced on the next use.
  if (CreateObjectPool* pool = state._instance.Get()) return pool;
  if (CreateObjectPool* found = engine::Runtime::Current().FindObjectOfType<CreateObjectPool>()) {
    state._instance = found;
    return found;
  }
  SceneObject* holder = SceneObject::Create("ObjectPool");
  CreateObjectPool* made = holder->AddComponent<CreateObjectPool>();
  state._instance = made;
  return made;
}

void CreateObjectPool::Awake() {
  State()._instance = this;  // a later pool component replaces an earlier one
  if (startupPoolMode == StartupPoolMode::AtCreation) CreateStartupPools();
}

void CreateObjectPool::Start() {
  if (startupPoolMode == StartupPoolMode::BeforeFirstFrame) CreateStartupPools();
}

void CreateObjectPool::CreateStartupPools() {
  if (startupPoolsCreated) return;
  // Set before the loop, so a call made while the copies are being created returns at once instead
  // of starting a second pass.
  startupPoolsCreated = true;
  for (size_t i = 0; i < startupPools.size(); ++i)
    CreatePool(startupPools[i].template_, startupPools[i].size);
}

// ---- pools ------------------------------------------------------------------------------------

Handle<SceneObject> CreateObjectPool::ReadyList::pop_front() {
  // The list must not be empty; Spawn tests that first. Only head_ moves, so taking an entry
  // shifts nothing.
  const Handle<SceneObject> front = items_[head_++];
  if (head_ == items_.size()) {
    clear();
  } else if (head_ >= 32 && head_ * 2 >= items_.size()) {
    // Drops the used-up front once it is at least half the array. With 64 entries this happens
    // when head_ reaches 32: 32 entries move down and head_ returns to 0. The entries moved never
    // outnumber those already taken, which keeps the average cost per pop constant.
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  return front;
}

bool CreateObjectPool::ReadyList::contains(const SceneObject* obj) const {
  // Slots can be reused, so the generation has to match too; otherwise a new object could pass for
  // a destroyed one.
  for (auto it = begin(); it != end(); ++it)
    if (it->Slot() == obj->Slot() && it->Generation() == obj->Generation()) return true;
  return false;
}

CreateObjectPool::Pool* CreateObjectPool::FindPool(const Key& key) {
  auto it = pooledObjects.find(key);
  return it == pooledObjects.end() ? nullptr : &it->second;
}

// Scans the lists of all pools. Both Recycle functions ask this only for objects without a spawn
// record, so an ordinary recycle doesn't pay for it.
bool CreateObjectPool::IsReady(const SceneObject* obj) const {
  for (const auto& [key, pool] : pooledObjects)
    if (pool.ready.contains(obj)) return true;
  return false;
}

void CreateObjectPool::CreatePool(const PoolTemplate& templ, int initialPoolSize) {
  if (templ.IsNone()) return;
  CreateObjectPool* self = instance();
  // The pool is registered before its copies exist, so code that runs during their creation
  // already finds it. A second call for the same template changes nothing, even with a larger
  // size, and a size of 0 still registers a pool that recycling can fill.
  const auto [it, added] = self->pooledObjects.try_emplace(templ.key(), Pool{templ, {}});
  if (!added) return;
  Pool& pool = it->second;  // map nodes stay put, whatever the copies' making does to the map
  Transform& home = self->transform();
  templ.InstantiateInactive(initialPoolSize, [&](SceneObject& copy) {
    copy.transform().SetParent(&home, true);
    pool.ready.push_back(&copy);
  });
}

// ---- spawning ---------------------------------------------------------------------------------

SceneObject* CreateObjectPool::Place(SceneObject& obj, Transform* parent, glm::vec3 position,
                                     glm::quat rotation) {
  // The same result as a reparent that keeps the world placement followed by setting the local
  // position and rotation: only the world scale survives that, so only the scale is carried
  // over, which spares the world position and rotation round trip on every spawn.
  Transform& t = obj.transform();
  // Read before the reparent, which would change it. A world scale of 2 under a parent scaled by 4
  // becomes a local scale of 0.5. On an axis where the parent's scale is 0 the world value is
  // kept, to avoid dividing by zero.
  const glm::vec3 worldScale = t.lossyScale();
  t.SetParent(parent, false);
  const glm::vec3 ps = parent ? parent->lossyScale() : glm::vec3(1.0f);
  t.localScale = glm::vec3(ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                           ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                           ps.z != 0 ? worldScale.z / ps.z : worldScale.z);
  t.localPosition = position;
  t.localRotation = rotation;
  return &obj;
}

void CreateObjectPool::Track(SceneObject& obj, const Key& templ) {
  const uint64_t id = ObjectId(&obj);
  // The growing number records the spawn order, which RecycleMatching and GetSpawned sort by.
  const Spawned entry{templ, nextOrder_++};
  if (spareNodes_.empty()) {
    spawnedObjects.insert_or_assign(id, entry);
    return;
  }
  // Reuses a map node left by Untrack, so repeated spawning and recycling need not allocate one
  // each time. The key can be changed only while the node is outside the map.
  SpawnedMap::node_type node = std::move(spareNodes_.back());
  spareNodes_.pop_back();
  node.key() = id;
  node.mapped() = entry;
  auto result = spawnedObjects.insert(std::move(node));
  // The id already had a record: it is overwritten, as insert_or_assign does above, and the unused
  // node goes back to the spares.
  if (!result.inserted) {
    result.position->second = entry;
    spareNodes_.push_back(std::move(result.node));
  }
}

void CreateObjectPool::Untrack(SpawnedMap::iterator it) {
  // Invalidates `it` and only that iterator, so callers must read what they need from the record,
  // or step past it, beforehand.
  spareNodes_.push_back(spawnedObjects.extract(it));
}

SceneObject* CreateObjectPool::Spawn(const PoolTemplate& templ, Transform* parent, glm::vec3 position,
                                     glm::quat rotation) {
  if (templ.IsNone()) return nullptr;
  CreateObjectPool* self = instance();
  const Key key = templ.key();
  Pool* pool = self->FindPool(key);
  // A template without a pool gets a plain copy with no spawn record, and a later Recycle(obj)
  // destroys it.
  if (!pool) {
    SceneObject* copy = templ.Instantiate();
    return copy ? self->Place(*copy, parent, position, rotation) : nullptr;
  }
  while (!pool->ready.empty()) {
    SceneObject* obj = pool->ready.pop_front().Get();
    if (!obj) continue;  // destroyed behind the pool's back
    // Placed while still inactive, so OnEnable sees the final parent and position.
    self->Place(*obj, parent, position, rotation);
    // Tracked before it wakes, so its OnEnable already finds it spawned (and may recycle it).
    self->Track(*obj, key);
    obj->SetActive(true);
    return obj;
  }
  // No live copy was left, so the pool grows by one. There is no upper limit; the new copy joins
  // the list when it is recycled.
  SceneObject* copy = pool->templ.Instantiate();
  if (!copy) return nullptr;
  self->Place(*copy, parent, position, rotation);
  self->Track(*copy, key);
  return copy;
}

SceneObject* CreateObjectPool::Spawn(const PoolTemplate& templ, Transform* parent, glm::vec3 position) {
  // glm's quaternion constructor takes w first, so (1, 0, 0, 0) is no rotation.
  return Spawn(templ, parent, position, glm::quat(1, 0, 0, 0));
}
SceneObject* CreateObjectPool::Spawn(const PoolTemplate& templ, glm::vec3 position, glm::quat rotation) {
  return Spawn(templ, nullptr, position, rotation);
}
SceneObject* CreateObjectPool::Spawn(const PoolTemplate& templ, Transform* parent) {
  return Spawn(templ, parent, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
}
SceneObject* CreateObjectPool::Spawn(const PoolTemplate& templ, glm::vec3 position) {
  return Spawn(templ, nullptr, position, glm::quat(1, 0, 0, 0));
}
SceneObject* CreateObjectPool::Spawn(const PoolTemplate& templ) {
  return Spawn(templ, nullptr, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
}

// ---- recycling --------------------------------------------------------------------------------

void CreateObjectPool::RecycleInto(SceneObject& obj, Pool& pool) {
  // Listed before it is deactivated: if an OnDisable handler recycles the object again, IsReady
  // finds it and the second call does nothing.
  pool.ready.push_back(&obj);
  Park(obj.transform(), transform());
  obj.SetActive(false);
}

void CreateObjectPool::Park(Transform& t, Transform& home) {
  if (home.parent() || t.parent()) {
    t.SetParent(&home, true);
    return;
  }
  // Both at the top of the scene (the usual case: spawned without a parent, and the pool's own
  // object): keeping the world placement is one placement relative to another, worked out
  // directly rather than through the general world-matrix inverse of a reparent.
  const glm::quat toHome = glm::inverse(home.localRotation);
  const glm::vec3 hs = home.localScale;
  const auto divide = [](glm::vec3 v, glm::vec3 by) {
    return glm::vec3(by.x != 0 ? v.x / by.x : v.x, by.y != 0 ? v.y / by.y : v.y,
                     by.z != 0 ? v.z / by.z : v.z);
  };
  // Undoes the pool object's placement in reverse order: offset, rotation, then scale. With the
  // pool at x = 10 and scale 2, unrotated, an object at x = 14 with scale 1 gets local x = 2 and
  // scale 0.5.
  const glm::vec3 position = divide(toHome * (t.localPosition - home.localPosition), hs);
  const glm::quat rotation = glm::normalize(toHome * t.localRotation);
  const glm::vec3 scale = divide(t.localScale, hs);
  // The new values must be computed before this point, because they rely on the object's local
  // placement still being its world placement.
  t.SetParent(&home, false);
  t.localPosition = position;
  t.localRotation = rotation;
  t.localScale = scale;
}

void CreateObjectPool::Recycle(SceneObject* obj) {
  if (!obj || !obj->IsAlive()) return;
  CreateObjectPool* self = instance();
  auto it = self->spawnedObjects.find(ObjectId(obj));
  if (it != self->spawnedObjects.end()) {
    // The pool is looked up before Untrack, which takes the record away.
    Pool* pool = self->FindPool(it->second.templ);
    self->Untrack(it);
    if (pool)
      self->RecycleInto(*obj, *pool);
    else
      engine::Destroy(obj);
    return;
  }
  // Recycling a ready instance again would list it twice, and two spawns would share it.
  if (self->IsReady(obj)) return;
  // Neither spawned from a pool nor waiting in one, so there is nowhere to return it.
  engine::Destroy(obj);
}

void CreateObjectPool::Recycle(SceneObject* obj, const PoolTemplate& templ) {
  if (!obj || !obj->IsAlive()) return;
  CreateObjectPool* self = instance();
  auto it = self->spawnedObjects.find(ObjectId(obj));
  if (it == self->spawnedObjects.end() && self->IsReady(obj)) return;
  if (it != self->spawnedObjects.end()) self->Untrack(it);
  // The template passed in decides the pool, not the one in the spawn record, so an object can end
  // up in a different pool from the one it came from.
  Pool* pool = templ.IsNone() ? nullptr : self->FindPool(templ.key());
  if (pool)
    self->RecycleInto(*obj, *pool);
  else
    engine::Destroy(obj);  // no pool to take it: treated like an object the pool never knew
}

// A null `templ` matches every record. Matches are collected first and recycled afterwards,
// because Recycle removes records from the map being walked.
void CreateObjectPool::RecycleMatching(const Key* templ) {
  ObjectPoolState& state = State();
  std::vector<ObjectPoolState::Entry> nested;
  // A handler run by Recycle may call this again while the shared list is being walked. The nested
  // call then uses a list of its own, and only the outer call clears the flag.
  const bool owner = !state.tempListInUse;
  std::vector<ObjectPoolState::Entry>& list = owner ? state.tempList : nested;
  state.tempListInUse = true;
  for (auto it = spawnedObjects.begin(); it != spawnedObjects.end();) {
    // Steps ahead first, since Untrack invalidates the iterator it is given.
    auto current = it++;
    if (templ && !(current->second.templ == *templ)) continue;
    const Handle<SceneObject> obj = HandleOf(current->first);
    if (!obj) {
      Untrack(current);  // destroyed behind the pool's back: nothing to recycle
      continue;
    }
    list.push_back({current->second.order, obj});
  }
  // Map order is arbitrary, so sorting makes reuse predictable: orders 7, 3, 5 are recycled as 3,
  // 5, 7, and 3 is the first of them to be spawned again.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
  // Each handle is resolved again here, because recycling one object may have destroyed a later
  // one.
  for (const ObjectPoolState::Entry& entry : list)
    if (SceneObject* obj = entry.obj.Get()) Recycle(obj);
  list.clear();
  if (owner) state.tempListInUse = false;
}

void CreateObjectPool::RecycleAll(const PoolTemplate& templ) {
  if (templ.IsNone()) return;
  const Key key = templ.key();
  instance()->RecycleMatching(&key);
}

void CreateObjectPool::RecycleAll() {
  instance()->RecycleMatching(nullptr);
}

// ---- counts and lists -------------------------------------------------------------------------

bool CreateObjectPool::IsSpawned(const SceneObject* obj) {
  // Also false for live copies of a template without a pool, which have no record.
  if (!obj || !obj->IsAlive()) return false;
  return instance()->spawnedObjects.count(ObjectId(obj)) != 0;
}

int CreateObjectPool::CountPooled(const PoolTemplate& templ) {
  if (templ.IsNone()) return 0;
  const Pool* pool = instance()->FindPool(templ.key());
  if (!pool) return 0;
  int n = 0;
  // Destroyed objects stay listed until a spawn pops them, so the list's length could be too high.
  for (const Handle<SceneObject>& h : pool->ready) n += h ? 1 : 0;
  return n;
}

int CreateObjectPool::CountSpawned(const PoolTemplate& templ) {
  if (templ.IsNone()) return 0;
  const Key key = templ.key();
  int n = 0;
  for (const auto& [id, entry] : instance()->spawnedObjects) n += entry.templ == key && HandleOf(id) ? 1 : 0;
  return n;
}

int CreateObjectPool::CountAllPooled() {
  int n = 0;
  for (const auto& [key, pool] : instance()->pooledObjects)
    for (const Handle<SceneObject>& h : pool.ready) n += h ? 1 : 0;
  return n;
}

CreateObjectPool::ObjectList& CreateObjectPool::GetPooled(const PoolTemplate& templ, ObjectList& list,
                                                          bool appendList) {
  // Cleared before the template is checked, so without appendList a missing template gives an
  // empty list, not old contents.
  if (!appendList) list.clear();
  if (templ.IsNone()) return list;
  if (const Pool* pool = instance()->FindPool(templ.key()))
    for (const Handle<SceneObject>& h : pool->ready)
      if (SceneObject* obj = h.Get()) list.push_back(obj);
  return list;
}

CreateObjectPool::ObjectList CreateObjectPool::GetPooled(const PoolTemplate& templ) {
  ObjectList list;
  GetPooled(templ, list, false);
  return list;
}

CreateObjectPool::ObjectList& CreateObjectPool::GetSpawned(const PoolTemplate& templ, ObjectList& list,
                                                           bool appendList) {
  if (!appendList) list.clear();
  if (templ.IsNone()) return list;
  const Key key = templ.key();
  // In spawn order, so that the answer does not depend on how the map happens to hash.
  std::vector<std::pair<uint64_t, SceneObject*>> found;
  for (const auto& [id, entry] : instance()->spawnedObjects)
    if (entry.templ == key)
      if (SceneObject* obj = HandleOf(id).Get()) found.emplace_back(entry.order, obj);
  // Pairs compare by order first, and each record has its own number, so the pointers don't affect
  // the result.
  std::sort(found.begin(), found.end());
  for (const auto& [order, obj] : found) list.push_back(obj);
  return list;
}

CreateObjectPool::ObjectList CreateObjectPool::GetSpawned(const PoolTemplate& templ) {
  ObjectList list;
  GetSpawned(templ, list, false);
  return list;
}

// ---- destroying -------------------------------------------------------------------------------

void CreateObjectPool::DestroyPooled(const PoolTemplate& templ) {
  if (templ.IsNone()) return;
  Pool* pool = instance()->FindPool(templ.key());
  if (!pool) return;
  // Taken out first: OnDestroy handlers may reach the pool again.
  ReadyList doomed = std::move(pool->ready);
  // Puts the moved-from list into a known empty state before any handler can use it.
  pool->ready.clear();
  for (const Handle<SceneObject>& h : doomed) engine::Destroy(h.Get());
}

void CreateObjectPool::DestroyAll(const PoolTemplate& templ) {
  // Must come first: it moves the spawned copies into the ready list, which the next call
  // destroys. The pool itself stays registered, so a later Spawn makes and tracks new copies.
  RecycleAll(templ);
  DestroyPooled(templ);
}

}  // namespace game

namespace {
using Mode = game::CreateObjectPool::StartupPoolMode;
// Pairs each mode with its text name; a new mode needs a row here and a larger array size.
constexpr std::array<engine::EnumEntry<Mode>, 3> kModes{{
    {"AtCreation", Mode::AtCreation},
    {"BeforeFirstFrame", Mode::BeforeFirstFrame},
    {"CallManually", Mode::CallManually},
}};
}  // namespace

std::span<const engine::EnumEntry<Mode>> engine::EnumTraits<Mode>::Entries() {
  // The span refers to a static array, so it stays valid after the return.
  return kModes;
}
