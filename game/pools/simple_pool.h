#pragma once
// A bounded pool of objects of any type, made and disposed of by functions the caller supplies;
// it knows nothing of scenes. Get hands out the oldest ready object, or makes a new one while
// fewer than the capacity are handed out; Recycle takes an object back, or disposes of it when
// the pool already holds more than its capacity.
//
// T is whatever the caller pools: a pointer, a handle, a shared_ptr, a value. It must be copyable
// and comparable with ==, since returned objects are found in the lists by value.
#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace game {

template <class T>
class SimplePool {
 public:
  // Makes a new object from the caller's data, or none.
  using CreateFunc = std::function<std::optional<T>(const std::any& data)>;
  // Disposes of an object the pool lets go.
  using DestroyFunc = std::function<void(T&)>;

  int32_t PoolCount() const { return mPoolCount; }
  const std::vector<T>& EnableObjList() const { return mEnableObjList; }
  const std::vector<T>& DisableObjList() const { return mDisableObjList; }

  // Forgets every object without disposing of any.
  void SimpleClear() {
    mEnableObjList.clear();
    mDisableObjList.clear();
  }

  void Reset(CreateFunc createFunc, DestroyFunc destroyFunc, int32_t poolCount) {
    SimpleClear();
    mCreateFunc = std::move(createFunc);
    mDestroyFunc = std::move(destroyFunc);
    mPoolCount = poolCount;
  }

  // Disposes of the handed-out objects, then the ready ones, each in list order, and empties
  // both lists.
  void Clear() {
    // The lists are walked as copies: a dispose function may come back to the pool (recycle,
    // get), and that must not move the ground under the loop. Whatever it adds is let go below,
    // as the pool ends empty either way.
    const std::vector<T> enabled = mEnableObjList;
    const std::vector<T> disabled = mDisableObjList;
    if (mDestroyFunc) {
      for (T t : enabled) mDestroyFunc(t);
      for (T t : disabled) mDestroyFunc(t);
    }
    SimpleClear();
  }

  // The oldest ready object (not given `data`), else a new one from the create function while
  // fewer than PoolCount are handed out; none otherwise.
  std::optional<T> Get(const std::any& data = {}) {
    if (!mDisableObjList.empty()) {
      T t = std::move(mDisableObjList.front());
      mDisableObjList.erase(mDisableObjList.begin());
      mEnableObjList.push_back(t);
      return t;
    }
    if (static_cast<int64_t>(mEnableObjList.size()) >= mPoolCount) return std::nullopt;
    if (!mCreateFunc) return std::nullopt;
    std::optional<T> made = mCreateFunc(data);
    if (!made) return std::nullopt;
    mEnableObjList.push_back(*made);
    return made;
  }

  // Takes an object back. It is kept while the pool's other objects number PoolCount or fewer, so
  // ready and handed-out objects together can reach PoolCount + 1 when objects come back that the
  // pool never handed out; beyond that it is disposed of. An object already ready stays once.
  void Recycle(const T& t) {
    auto handed = std::find(mEnableObjList.begin(), mEnableObjList.end(), t);
    if (handed != mEnableObjList.end()) mEnableObjList.erase(handed);
    if (std::find(mDisableObjList.begin(), mDisableObjList.end(), t) != mDisableObjList.end()) return;
    const int64_t held = static_cast<int64_t>(mDisableObjList.size() + mEnableObjList.size());
    if (held > mPoolCount) {
      if (mDestroyFunc) {
        T gone = t;
        mDestroyFunc(gone);
      }
      return;
    }
    mDisableObjList.push_back(t);
  }

 private:
  int32_t mPoolCount = 20;         // capacity
  std::vector<T> mEnableObjList;   // handed out, in the order they were handed out
  std::vector<T> mDisableObjList;  // ready for reuse, oldest first
  CreateFunc mCreateFunc;          // may be empty: the pool then makes nothing
  DestroyFunc mDestroyFunc;        // may be empty: let-go objects are simply dropped
};

}  // namespace game
