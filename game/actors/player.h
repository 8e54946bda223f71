#pragma once
// The knife: reads the chop input every frame, swings between -45 deg (raised, at rest) and 0 deg
// (lowest point) around its own z axis while the input is held and the world has started, and
// stands raised for two seconds after it has hit an obstacle. It has no contact handler: the
// track objects it enters react on their own.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/serial/registry.h"

namespace engine {
class BoxCollider;
class Material;
class MeshRenderer;
}

namespace game {

class Player final : public engine::Component {
 public:
  std::map<std::string, engine::Handle<engine::SceneObject>> knifesDic;  // knife models made so far, by name
  engine::Handle<engine::SceneObject> particale;                         // set on the template; unused

  void RotateAttack();  // one step of the chop
  void NotAttack();     // start (or continue) an obstacle stop
  void SelectEnableKnife(const std::string& _name);
  // The knife cut of a scene object by the blade's plane. It belongs to the fruit-slicing work
  // (player_cut.cpp); nothing in the level flow calls it.
  void EnemtEnter(engine::SceneObject* other);

  // Read-only views of the chop state, for the autoplay and for checks.
  float Angle() const { return rotate.z; }
  bool Attacking() const { return IsAttack; }
  bool Stopped() const { return AtkObstacle; }
  float StopTimeLeft() const { return stopAtkTime; }
  bool Tinted() const { return tinted_; }

  static void Describe(engine::TypeBuilder<Player>& t) { t.Field("particale", &Player::particale); }

 protected:
  void Start() override;
  void Update() override;

 private:
  void ApplyRotation();
  // While stopped the blade shows it: its renderers draw with a reddened copy of their materials.
  void Tint(bool on);

  float Speed = 900.0f;    // degrees per second: a swing down takes 0.05 s
  glm::vec3 rotate{0.0f};  // local Euler angles in degrees; only z changes, within [-45, 0]
  bool downAtk = false;    // swinging down toward 0 (else back up toward -45)
  bool IsAttack = false;   // the chop input is held
  engine::Handle<engine::BoxCollider> boxCollider;
  glm::vec3 pos{0.0f, 1.8f, 0.0f};  // local position for the halves of a cut
  bool AtkObstacle = false;         // an obstacle has stopped the knife
  float stopAtkTime = 2.0f;         // seconds left of the current stop; not lengthened by another contact

  struct TintedRenderer {
    engine::Handle<engine::MeshRenderer> renderer;
    std::vector<std::shared_ptr<engine::Material>> own;     // its materials
    std::vector<std::shared_ptr<engine::Material>> tinted;  // the reddened copies
  };
  std::vector<TintedRenderer> tint_;  // the blade's renderers at the stop's start
  bool tinted_ = false;
};

}  // namespace game
