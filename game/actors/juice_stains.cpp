/*
 * Turns each cut into drops on a StainField and keeps them moving with the belt. Splash adds the
 * drops and remembers the belt speed; Update applies that speed to the whole field while the level
 * runs.
 */
#include "game/actors/juice_stains.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/runtime.h"
#include "engine/scene/scene_object.h"
#include "game/level/level_controller.h"

namespace game {

void JuiceStains::Start() {
  field_ = GetComponent<engine::StainField>();
}

JuiceStains* JuiceStains::Find() {
  engine::Runtime* rt = engine::Runtime::CurrentOrNull();
  if (!rt) return nullptr;
  engine::SceneObject* pool = rt->FindWithTag("ParticlePool");
  return pool ? pool->GetComponent<JuiceStains>() : nullptr;
}

// A xorshift step; the state must never be zero, since zero would repeat forever. The low 24 bits
// fit a float exactly, and the result can reach both 0 and 1.
float JuiceStains::Random01() {
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return float(random_ & 0xffffffu) / float(0xffffff);
}

void JuiceStains::Update() {
  engine::StainField* field = field_.Get();
  if (!field) field = (field_ = GetComponent<engine::StainField>()).Get();
  if (!field) return;
  // The belt stands still whenever the fruit do (between levels, on the result page).
  const bool running = LevelController::Instance().GetIsStart();
  field->velocity = glm::vec3(0.0f, 0.0f, running ? -speed_ : 0.0f);
}

void JuiceStains::Splash(glm::vec3 where, glm::vec4 color, float speed) {
  engine::StainField* field = field_.Get();
  // Looks the field up again if the handle is empty, so a splash arriving before Start still
  // lands.
  if (!field) field = (field_ = GetComponent<engine::StainField>()).Get();
  if (!field) return;
  speed_ = speed;
  // Wet juice is darker and a little see-through; the drops around the pool smaller.
  const glm::vec4 wet(glm::vec3(color) * 0.8f, 0.55f);
  for (int i = 0; i < drops; ++i) {
    // Drop 0 is the pool, 0.04 to 0.1 from the cut; the others land 0.22 to 0.55 away.
    const float spread = i == 0 ? 0.1f : 0.55f;
    const float angle = Random01() * 6.2831853f;
    const float r = spread * (0.4f + 0.6f * Random01());
    glm::vec3 p(where.x + r * std::cos(angle), beltHeight, where.z + r * std::sin(angle));
    p.x = std::clamp(p.x, -halfWidth, halfWidth);
    const float size = i == 0 ? 0.26f + 0.1f * Random01() : 0.08f + 0.08f * Random01();
    field->Add(p, wet, size, angle);
  }
}

}  // namespace game
