#include "game/actors/slice_cut.h"

#include <string>

#include "engine/assets/resources.h"
#include "engine/log/log.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/runtime.h"
#include "engine/slicer/slicer.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_collision.h"

namespace game {

std::shared_ptr<engine::Material> SliceCut::CrossSection() {
  return engine::Runtime::Current().Service<engine::Resources>().Load<engine::Material>(Path);
}

void SliceCut::KnifeCut(engine::SceneObject& other, const engine::Transform& knife,
                        glm::vec3 halvesPosition) {
  // The halves hang on the piece's fruit. A piece that has not started yet has not looked its
  // fruit up; one outside any fruit (or no piece at all) would leave the halves nowhere to go.
  EnemyCollision* piece = other.GetComponent<EnemyCollision>();
  Enemy* fruit = piece ? piece->parentEnemy.Get() : nullptr;
  if (piece && !fruit) fruit = other.GetComponentInParent<Enemy>(true);
  if (!fruit) {
    engine::Log::Warning("the knife cuts only fruit pieces; '" + other.name + "' is none",
                         "Player.EnemtEnter");
    return;
  }

  const std::shared_ptr<engine::Material> material = CrossSection();
  engine::Runtime& rt = engine::Runtime::Current();
  auto hull = engine::Slicer::Of(rt).Slice(other, knife.position(), knife.forward());
  if (!hull) return;

  engine::Transform& parent = fruit->transform();
  if (engine::SceneObject* lower = hull->CreateLowerHull(other, material)) {
    lower->transform().SetParent(&parent, true);
    lower->transform().localPosition = halvesPosition;
    auto* body = lower->AddComponent<engine::Rigidbody>();  // dynamic, with gravity
    body->AddForce(glm::vec3(0.0f, 0.0f, -1.0f) * 10.0f, engine::ForceMode::Impulse);
    lower->AddComponent<engine::BoxCollider>();  // fitted to the half
    lower->layer = HalvesLayer;
  }
  if (engine::SceneObject* upper = hull->CreateUpperHull(other, material)) {
    upper->transform().SetParent(&parent, true);
    upper->transform().localPosition = halvesPosition;
    upper->AddComponent<engine::BoxCollider>();
    upper->layer = HalvesLayer;
    upper->tag = std::string(UpperTag);
  }
}

}  // namespace game
