#pragma once
// One slot of an expanded level.
#include <cstdint>

namespace game {

class LevelConfigEntity {
 public:
  explicit LevelConfigEntity(int32_t _typeId) : typeId(_typeId) {}
  int32_t GetTypeId() const { return typeId; }

 private:
  // -1: an obstacle; otherwise a fruit of model min(typeId, 4). Below -1 is invalid data (the
  // table check refuses it before a level is laid out).
  int32_t typeId;
};

}  // namespace game
