/*
 * Gives game code a short way to pool scene objects while holding no state of its own: the pools
 * live in the CreateObjectPool component, so calls made here and direct calls act on the same
 * pools and can be mixed. One set of overloads takes a PoolTemplate, to which a loaded template, a
 * scene object pointer or a handle converts implicitly. The other deduces T from a component
 * pointer and answers in components of that kind. The usual course is CreatePool, then Spawn and
 * Recycle in turn, with DestroyPooled or DestroyAll to release the instances.
 */
#pragma once
// The pool's operations called on the template or instance itself, with the usual defaults:
// CreatePool without a size makes an empty pool, the list forms without appendList replace the
// list's contents, and those without a list return a new one. Each forwards to CreateObjectPool.
//
//   ObjectPoolExtensions::CreatePool(prefab);
//   SceneObject* shot = ObjectPoolExtensions::Spawn(prefab, muzzle, {0, 0, 1});
//   ObjectPoolExtensions::Recycle(shot);
#include <vector>

#include "game/pools/create_object_pool.h"

namespace game {

// IsSpawned, CountAllPooled, RecycleAll for every template and Recycle into a named template's
// pool have no form here; callers use CreateObjectPool for those.
struct ObjectPoolExtensions {
  using ObjectList = CreateObjectPool::ObjectList;

  // Scene objects and loaded templates.
  static void CreatePool(const PoolTemplate& templ) { CreateObjectPool::CreatePool(templ, 0); }
  // The first call for a template decides the size. After CreatePool(prefab), which makes an empty
  // pool, CreatePool(prefab, 10) adds nothing, because the pool already exists.
  static void CreatePool(const PoolTemplate& templ, int initialPoolSize) {
    CreateObjectPool::CreatePool(templ, initialPoolSize);
  }
  static engine::SceneObject* Spawn(const PoolTemplate& templ, engine::Transform* parent, glm::vec3 position,
                                    glm::quat rotation) {
    return CreateObjectPool::Spawn(templ, parent, position, rotation);
  }
  static engine::SceneObject* Spawn(const PoolTemplate& templ, engine::Transform* parent,
                                    glm::vec3 position) {
    return CreateObjectPool::Spawn(templ, parent, position);
  }
  static engine::SceneObject* Spawn(const PoolTemplate& templ, glm::vec3 position, glm::quat rotation) {
    return CreateObjectPool::Spawn(templ, position, rotation);
  }
  static engine::SceneObject* Spawn(const PoolTemplate& templ, engine::Transform* parent) {
    return CreateObjectPool::Spawn(templ, parent);
  }
  static engine::SceneObject* Spawn(const PoolTemplate& templ, glm::vec3 position) {
    return CreateObjectPool::Spawn(templ, position);
  }
  static engine::SceneObject* Spawn(const PoolTemplate& templ) { return CreateObjectPool::Spawn(templ); }
  static void Recycle(engine::SceneObject* obj) { CreateObjectPool::Recycle(obj); }
  // The argument must be the template, not one of its instances. A spawned object passed here is
  // taken as a live template with its own slot and generation as the key, so its siblings are not
  // recycled.
  static void RecycleAll(const PoolTemplate& templ) { CreateObjectPool::RecycleAll(templ); }
  static int CountPooled(const PoolTemplate& templ) { return CreateObjectPool::CountPooled(templ); }
  static int CountSpawned(const PoolTemplate& templ) { return CreateObjectPool::CountSpawned(templ); }
  static ObjectList& GetSpawned(const PoolTemplate& templ, ObjectList& list, bool appendList) {
    return CreateObjectPool::GetSpawned(templ, list, appendList);
  }
  static ObjectList& GetSpawned(const PoolTemplate& templ, ObjectList& list) {
    return CreateObjectPool::GetSpawned(templ, list, false);
  }
  // The list is the caller's own copy, so recycling its objects while looping over it does not
  // shift the elements. It holds plain pointers, not handles, so it must not be used for objects
  // destroyed since.
  static ObjectList GetSpawned(const PoolTemplate& templ) { return CreateObjectPool::GetSpawned(templ); }
  static ObjectList& GetPooled(const PoolTemplate& templ, ObjectList& list, bool appendList) {
    return CreateObjectPool::GetPooled(templ, list, appendList);
  }
  static ObjectList& GetPooled(const PoolTemplate& templ, ObjectList& list) {
    return CreateObjectPool::GetPooled(templ, list, false);
  }
  static ObjectList GetPooled(const PoolTemplate& templ) { return CreateObjectPool::GetPooled(templ); }
  static void DestroyPooled(const PoolTemplate& templ) { CreateObjectPool::DestroyPooled(templ); }
  static void DestroyAll(const PoolTemplate& templ) { CreateObjectPool::DestroyAll(templ); }

  // Components of a kind T: the template is the component's scene object.
  template <PoolComponent T>
  static void CreatePool(T* templ) {
    CreateObjectPool::CreatePool(templ, 0);
  }
  template <PoolComponent T>
  static void CreatePool(T* templ, int initialPoolSize) {
    CreateObjectPool::CreatePool(templ, initialPoolSize);
  }
  // The pool is keyed on the component's scene object, so two components of one object name the
  // same pool. The result is looked up by kind on the new instance; if that has no T the result is
  // null, although the instance has been spawned.
  template <PoolComponent T>
  static T* Spawn(T* templ, engine::Transform* parent, glm::vec3 position, glm::quat rotation) {
    return CreateObjectPool::Spawn(templ, parent, position, rotation);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, engine::Transform* parent, glm::vec3 position) {
    return CreateObjectPool::Spawn(templ, parent, position);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, glm::vec3 position, glm::quat rotation) {
    return CreateObjectPool::Spawn(templ, position, rotation);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, engine::Transform* parent) {
    return CreateObjectPool::Spawn(templ, parent);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ, glm::vec3 position) {
    return CreateObjectPool::Spawn(templ, position);
  }
  template <PoolComponent T>
  static T* Spawn(T* templ) {
    return CreateObjectPool::Spawn(templ);
  }
  // The component's whole scene object goes back to the pool, not just the component.
  template <PoolComponent T>
  static void Recycle(T* obj) {
    CreateObjectPool::Recycle(obj);
  }
  template <PoolComponent T>
  static void RecycleAll(T* templ) {
    CreateObjectPool::RecycleAll(templ);
  }
  template <PoolComponent T>
  static int CountPooled(T* templ) {
    return CreateObjectPool::CountPooled(templ);
  }
  template <PoolComponent T>
  static int CountSpawned(T* templ) {
    return CreateObjectPool::CountSpawned(templ);
  }
  // Instances without a T are skipped, so with three spawned and one lacking T, CountSpawned gives
  // 3 while this adds 2.
  template <PoolComponent T>
  static std::vector<T*>& GetSpawned(T* templ, std::vector<T*>& list, bool appendList) {
    return CreateObjectPool::GetSpawned(templ, list, appendList);
  }
  template <PoolComponent T>
  static std::vector<T*>& GetSpawned(T* templ, std::vector<T*>& list) {
    return CreateObjectPool::GetSpawned(templ, list, false);
  }
  template <PoolComponent T>
  static std::vector<T*> GetSpawned(T* templ) {
    return CreateObjectPool::GetSpawned(templ);
  }
  template <PoolComponent T>
  static std::vector<T*>& GetPooled(T* templ, std::vector<T*>& list, bool appendList) {
    return CreateObjectPool::GetPooled(templ, list, appendList);
  }
  template <PoolComponent T>
  static std::vector<T*>& GetPooled(T* templ, std::vector<T*>& list) {
    return CreateObjectPool::GetPooled(templ, list, false);
  }
  template <PoolComponent T>
  static std::vector<T*> GetPooled(T* templ) {
    return CreateObjectPool::GetPooled(templ);
  }
  template <PoolComponent T>
  static void DestroyPooled(T* templ) {
    CreateObjectPool::DestroyPooled(templ);
  }
  // The component is dereferenced to find its scene object, so it must still exist. Once a live
  // template is destroyed, its pool can still be reached through the PoolTemplate overload with a
  // handle taken earlier.
  template <PoolComponent T>
  static void DestroyAll(T* templ) {
    CreateObjectPool::DestroyAll(templ);
  }
};

}  // namespace game
