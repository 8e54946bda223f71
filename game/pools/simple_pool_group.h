#pragma once
// One SimplePool per string key, made on the key's first use with the group's functions and
// capacity, and the list of every object handed out through the group.
#include <algorithm>
#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/pools/simple_pool.h"

namespace game {

template <class T>
class SimplePoolGroup {
 public:
  using CreateFunc = typename SimplePool<T>::CreateFunc;
  using DestroyFunc = typename SimplePool<T>::DestroyFunc;
  // Ordered by key, so that Clear disposes of objects in an order that does not depend on hashing.
  using PoolMap = std::map<std::string, SimplePool<T>, std::less<>>;

  const PoolMap& ObjPoolDic() const { return mObjPoolDic; }
  const std::vector<T>& EnableList() const { return mEnableList; }

  // For pools made from now on; existing pools keep their own functions and capacity.
  void Reset(CreateFunc createFunc, DestroyFunc destroyFunc, int32_t poolCount) {
    mCreateFunc = std::move(createFunc);
    mDestroyFunc = std::move(destroyFunc);
    mPoolCount = poolCount;
  }

  std::optional<T> Get(std::string_view poolKey, const std::any& data = {}) {
    auto it = mObjPoolDic.find(poolKey);
    if (it == mObjPoolDic.end()) {
      it = mObjPoolDic.emplace(std::string(poolKey), SimplePool<T>()).first;
      it->second.Reset(mCreateFunc, mDestroyFunc, mPoolCount);
    }
    std::optional<T> t = it->second.Get(data);
    if (t) mEnableList.push_back(*t);
    return t;
  }

  // Under a key that has no pool, the object only leaves the group's list.
  void Recycle(const T& t, std::string_view poolKey) {
    auto handed = std::find(mEnableList.begin(), mEnableList.end(), t);
    if (handed != mEnableList.end()) mEnableList.erase(handed);
    auto it = mObjPoolDic.find(poolKey);
    if (it != mObjPoolDic.end()) it->second.Recycle(t);
  }

  // Clears every pool (they stay, empty) and the group's list.
  void Clear() {
    // Map nodes do not move when a dispose function makes a pool under a new key.
    std::vector<SimplePool<T>*> pools;
    for (auto& [key, pool] : mObjPoolDic) pools.push_back(&pool);
    for (SimplePool<T>* pool : pools) pool->Clear();
    mEnableList.clear();
  }

 private:
  PoolMap mObjPoolDic;         // one pool per key, made on the key's first use
  std::vector<T> mEnableList;  // handed out through the group and not yet recycled through it
  int32_t mPoolCount = 20;     // capacity given to each new pool
  CreateFunc mCreateFunc;      // given to each new pool
  DestroyFunc mDestroyFunc;    // given to each new pool
};

}  // namespace game
