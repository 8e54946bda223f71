#pragma once
// Every scene object and component is an Object with a slot in the runtime's object table.
// A Handle<T> names a slot and the generation it was taken at; destroying an object bumps the
// generation at once, so every handle to it reads as absent from that moment, while the memory
// itself lives until the end of the frame (code still running on the object stays valid).
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  uint32_t Slot() const { return slot_; }
  uint32_t Generation() const { return generation_; }
  // False from the moment Destroy was called on this object (or an ancestor).
  bool IsAlive() const { return slot_ != 0 && !destroyed_; }

 private:
  friend class ObjectTable;
  friend class Runtime;
  uint32_t slot_ = 0;        // 0: not registered (or already unregistered)
  uint32_t generation_ = 0;  // copied into handles; the table's generation moves on at destroy
  bool destroyed_ = false;
};

// Slot table shared by all objects of one runtime. Slot 0 is never used, so a zero handle is null.
class ObjectTable {
 public:
  ObjectTable();
  void Register(Object& object);
  void Unregister(Object& object);
  Object* Resolve(uint32_t slot, uint32_t generation) const {
    if (slot == 0 || slot >= entries_.size()) return nullptr;
    const Entry& e = entries_[slot];
    return e.generation == generation ? e.object : nullptr;
  }
  size_t LiveCount() const { return live_; }

  static ObjectTable* Current();
  static void SetCurrent(ObjectTable* table);

 private:
  struct Entry {
    Object* object = nullptr;
    uint32_t generation = 1;  // advanced when the slot's object is unregistered
  };
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* object) {  // NOLINT: implicit, like a pointer
    if (object && object->IsAlive()) {
      slot_ = object->Slot();
      generation_ = object->Generation();
    }
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Handle(const Handle<U>& other) : Handle(other.Get()) {}

  T* Get() const {
    ObjectTable* table = ObjectTable::Current();
    if (!table || slot_ == 0) return nullptr;
    return static_cast<T*>(table->Resolve(slot_, generation_));
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Handle& other) const { return slot_ == other.slot_ && generation_ == other.generation_; }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  uint32_t Slot() const { return slot_; }
  uint32_t Generation() const { return generation_; }
  static Handle FromIds(uint32_t slot, uint32_t generation) {
    Handle h;
    h.slot_ = slot;
    h.generation_ = generation;
    return h;
  }

 private:
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace engine
