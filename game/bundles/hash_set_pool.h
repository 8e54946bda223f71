#pragma once
// Temporary sets lent by a pool per element type, emptied when given back; one pool per runtime.
#include <unordered_set>

#include "engine/scene/runtime.h"
#include "game/bundles/object_pool.h"

namespace game {

template <class T>
class HashSetPool {
 public:
  static std::unordered_set<T>* Get() { return Pool().Get(); }
  static void Release(std::unordered_set<T>* toRelease) { Pool().Release(toRelease); }

  struct Storage {
    ObjectPool<std::unordered_set<T>> pool{{}, [](std::unordered_set<T>& set) { set.clear(); }};
  };
  static ObjectPool<std::unordered_set<T>>& Pool() {
    return engine::Runtime::Current().Service<Storage>().pool;
  }
};

}  // namespace game
