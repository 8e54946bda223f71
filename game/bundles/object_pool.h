#pragma once
// A pool of reusable items: Get pops a free one or makes a new one, Release hands it back. The
// pool owns every item it made, so a borrower only holds a pointer and gives it back.
#include <functional>
#include <memory>
#include <vector>

#include "engine/log/log.h"

namespace game {

template <class T>
class ObjectPool {
 public:
  using Action = std::function<void(T&)>;

  explicit ObjectPool(Action actionOnGet = {}, Action actionOnRelease = {})
      : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;
  ObjectPool(ObjectPool&&) = default;
  ObjectPool& operator=(ObjectPool&&) = default;

  T* Get() {
    T* element;
    if (m_Stack.empty()) {
      storage_.push_back(std::make_unique<T>());
      element = storage_.back().get();
      ++countAll;
    } else {
      element = m_Stack.back();
      m_Stack.pop_back();
    }
    if (m_ActionOnGet) m_ActionOnGet(*element);
    return element;
  }

  // Only items this pool's Get handed out may come back.
  void Release(T* element) {
    if (!element) return;
    if (!m_Stack.empty() && m_Stack.back() == element) {
      engine::Log::Error("Internal error. Trying to destroy object that is already released to pool.");
      // Pushing it a second time would lend the same item to two borrowers at once.
      return;
    }
    if (m_ActionOnRelease) m_ActionOnRelease(*element);
    m_Stack.push_back(element);
  }

  int countAll = 0;  // items ever made
  int countActive() const { return countAll - countInactive(); }
  int countInactive() const { return static_cast<int>(m_Stack.size()); }

 private:
  std::vector<T*> m_Stack;  // free items; the top is lent next
  Action m_ActionOnGet;
  Action m_ActionOnRelease;
  std::vector<std::unique_ptr<T>> storage_;  // every item made, free or lent
};

}  // namespace game
