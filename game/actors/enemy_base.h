#pragma once
// The record every track object carries (a fruit, an obstacle, the finish object). The track
// generator writes Id and IsUse, reads Distance and parks an object it takes back with Reset().
#include <cstdint>

#include <glm/vec3.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"
#include "game/actors/enemy_type.h"

namespace game {

class EnemyBase : public engine::Component {
 public:
  int32_t Id = 0;  // slot index the object fills now; also its scene object's name
  // Set on the template; nothing reads it. 0 (no kind) is allowed, so it is stored by name when
  // it names a kind and as a number otherwise.
  EnemyType Type = static_cast<EnemyType>(0);
  bool IsDead = false;      // set on templates only; nothing reads it
  bool IsUse = false;       // on the track: fruit and obstacles move only while set
  bool IsObstacle = false;  // set by an obstacle when it starts
  float Distance = 0.0f;    // length along the track; the generator leaves half before, half after the origin
  // World units per second toward the knife: the level's speed, given by the generator each time
  // it places the object (not a template field).
  float speed = 12.0f;

  // Parks the object out of sight. Nothing here; fruit and obstacles override it.
  virtual void Reset() {}

  static void Describe(engine::TypeBuilder<EnemyBase>& t) { DescribeBase(t); }

 protected:
  // The record's fields, for the description of every derived kind.
  template <class T>
  static void DescribeBase(engine::TypeBuilder<T>& t);

  // Moves the object along its own axes by `local` world units (its own backward is -z).
  void TranslateSelf(glm::vec3 local);
};

nlohmann::json WriteEnemyType(EnemyType type);
void ReadEnemyType(EnemyType& out, const nlohmann::json& v, engine::ReadContext& ctx);

template <class T>
void EnemyBase::DescribeBase(engine::TypeBuilder<T>& t) {
  t.Field("Id", static_cast<int32_t T::*>(&EnemyBase::Id))
      .Custom(
          "Type",
          [](T& c, const nlohmann::json& v, engine::ReadContext& ctx) { ReadEnemyType(c.Type, v, ctx); },
          [](const T& c, engine::WriteContext&) { return WriteEnemyType(c.Type); })
      .Field("IsDead", static_cast<bool T::*>(&EnemyBase::IsDead))
      .Field("IsUse", static_cast<bool T::*>(&EnemyBase::IsUse))
      .Field("IsObstacle", static_cast<bool T::*>(&EnemyBase::IsObstacle))
      .Field("Distance", static_cast<float T::*>(&EnemyBase::Distance));
}

}  // namespace game
