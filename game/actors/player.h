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

  // One step of the chop over `seconds` of scaled time (the frame's, or a physics step's share
  // of it). A turn at either end of the swing keeps what is left of the step, so the knife
  // swings at 900 degrees a second however the time is cut up.
  void RotateAttack(float seconds);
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
  // The model shown now (the one active in the hierarchy), or empty before any is.
  std::string ShownKnife() const;

  static void Describe(engine::TypeBuilder<Player>& t) { t.Field("particale", &Player::particale); }

 protected:
  void Start() override;
  // Input, chop and stop countdown, in the order of a frame, run inside the physics steps (the
  // input at the first, each step taking its share of the frame's time: track_motion.h), or in
  // the per-frame call when the frame has no step.
  void FixedUpdate() override;
  void Update() override;

 private:
  void ApplyRotation();
  void ReadInput();            // press, then release
  void Advance(float seconds);  // chop, then stop countdown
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
  // This frame's step time in which the chop was held but the world had not started. A world
  // started during the per-frame calls (the Space key) chops it then, as a knife moving once a
  // frame would have chopped the whole frame.
  float unstartedSeconds_ = 0.0f;

  struct TintedRenderer {
    engine::Handle<engine::MeshRenderer> renderer;
    std::vector<std::shared_ptr<engine::Material>> own;     // its materials
    std::vector<std::shared_ptr<engine::Material>> tinted;  // the reddened copies
  };
  std::vector<TintedRenderer> tint_;  // the blade's renderers at the stop's start
  bool tinted_ = false;
};

}  // namespace game
