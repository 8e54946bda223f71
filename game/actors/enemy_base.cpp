/*
 * Holds what the track objects share: storing their kind as JSON and moving them along their own
 * axes.
 */
#include "game/actors/enemy_base.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace game {

nlohmann::json WriteEnemyType(EnemyType type) {
  // A value without an entry falls through to its number, so 0 is written as 0 and Apple as
  // "Apple".
  for (const auto& e : engine::EnumTraits<EnemyType>::Entries())
    if (e.value == type) return std::string(e.name);
  return static_cast<int32_t>(type);
}

void ReadEnemyType(EnemyType& out, const nlohmann::json& v, engine::ReadContext& ctx) {
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    // Tested at 64 bits, because the cast would hide an overflow: 4294967297 would turn into 1,
    // which is Apple.
    if (n < INT32_MIN || n > INT32_MAX) ctx.Fail("out of range");
    out = static_cast<EnemyType>(n);
    return;
  }
  engine::FieldCodec<EnemyType>::Read(out, v, ctx);
}

void EnemyBase::TranslateSelf(glm::vec3 local) {
  engine::Transform& t = transform();
  glm::vec3 step = t.localRotation * local;
  // localPosition counts in the parent's scaled units, so a step of 0.24 under a parent of scale 2
  // becomes 0.12 and still covers 0.24 in the world.
  if (const engine::Transform* parent = t.parent()) step /= parent->lossyScale();
  t.localPosition += step;
}

}  // namespace game
