#pragma once
// Temporary lists lent by a pool per element type, emptied when given back. The pool lives in
// the current runtime's registry, so each runtime (each test) starts with its own.
#include <vector>

#include "engine/scene/runtime.h"
#include "game/bundles/object_pool.h"

namespace game {

template <class T>
class ListPool {
 public:
  static std::vector<T>* Get() { return Pool().Get(); }
  static void Release(std::vector<T>* toRelease) { Pool().Release(toRelease); }

  struct Storage {
    ObjectPool<std::vector<T>> pool{{}, [](std::vector<T>& list) { list.clear(); }};
  };
  static ObjectPool<std::vector<T>>& Pool() { return engine::Runtime::Current().Service<Storage>().pool; }
};

}  // namespace game
