#pragma once
// A fruit piece: kinematic and without gravity while it rides with its fruit; the first touch of
// the knife scores, splashes juice in the piece's colour and lets it fall away behind the knife.
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"

namespace engine {
class Rigidbody;
}

namespace game {

class Enemy;

class EnemyCollision final : public engine::Component {
 public:
  // Juice colour: the fruit table's JuiceColor of the kind, given to the scene's fruit templates
  // when the level is first laid out.
  glm::vec4 ParColor{0.0f};
  engine::Handle<Enemy> parentEnemy;  // the fruit, found when the piece starts
  bool IsDead = false;                // hit since the last reset
  bool Offered = false;               // hit, or passed the knife uncut, since the last reset

  // Intact again: kinematic, no gravity, back in the pose captured at start.
  void ResetObj();
  // Loose: a free body with gravity, pushed backward (world -z) by an impulse of 10.
  void TriggerPlayer();

  static void Describe(engine::TypeBuilder<EnemyCollision>& t) {
    t.Field("ParColor", &EnemyCollision::ParColor).Field("IsDead", &EnemyCollision::IsDead);
  }

 protected:
  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  glm::vec3 initPos{0.0f};                 // local position inside the fruit, captured at start
  glm::quat rota{0.0f, 0.0f, 0.0f, 0.0f};  // local rotation inside the fruit, captured at start
  engine::Handle<engine::Rigidbody> rigidbody;
  bool captured_ = false;  // initPos and rota hold the start pose
};

}  // namespace game
