/*
 * Hands each object a table slot, reusing the most recently freed one first, and keeps the
 * process-wide pointer to the table that handles resolve through.
 */
#include "engine/scene/object.h"

#include <cassert>

namespace engine {
namespace {
ObjectTable* g_currentTable = nullptr;
}

ObjectTable::ObjectTable() { entries_.resize(1); }

void ObjectTable::Register(Object& object) {
  assert(object.slot_ == 0);
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(entries_.size());
    entries_.push_back({});
  }
  entries_[slot].object = &object;
  object.slot_ = slot;
  object.generation_ = entries_[slot].generation;
  ++live_;
}

void ObjectTable::Unregister(Object& object) {
  if (object.slot_ == 0) return;
  Entry& e = entries_[object.slot_];
  e.object = nullptr;
  // An object that gets slot 3 after its first owner has generation 2, so an old handle (3, 1)
  // resolves to null.
  ++e.generation;
  free_.push_back(object.slot_);
  object.slot_ = 0;
  --live_;
}

ObjectTable* ObjectTable::Current() { return g_currentTable; }
void ObjectTable::SetCurrent(ObjectTable* table) { g_currentTable = table; }

}  // namespace engine
