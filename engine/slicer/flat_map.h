#pragma once
// A small open-addressing hash map (linear probing, power-of-two capacity) for the cutter's
// per-cut lookups: it keeps its storage between cuts, so clearing and refilling it allocates
// nothing once it has grown to the size the meshes need.
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

template <class K, class V, class Hash>
class FlatMap {
 public:
  void Clear() {
    if (size_ == 0) return;
    for (Slot& s : slots_) s.used = false;
    size_ = 0;
  }

  const V* Find(const K& key) const {
    if (size_ == 0) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash{}(key)&mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }

  // The value for `key`, default-made when new, and whether it was added.
  std::pair<V*, bool> TryEmplace(const K& key) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash{}(key)&mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = {key, V{}, true};
        ++size_;
        return {&s.value, true};
      }
      if (s.key == key) return {&s.value, false};
    }
  }

 private:
  struct Slot {
    K key{};
    V value{};
    bool used = false;
  };

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    size_ = 0;
    for (const Slot& s : old)
      if (s.used) *TryEmplace(s.key).first = s.value;
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace engine
