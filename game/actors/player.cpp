/*
 * Turns the held chop input into a swing of the knife, and handles obstacle stops and the choice
 * of visible model. ReadInput sets the attack state, Advance spends a slice of time on the swing
 * and then on the stop countdown, and RotateAttack moves the angle. A frame is driven either by
 * FixedUpdate or by Update, so its time is not spent twice. Models live in knifesDic; a name not
 * found there is requested from PlayerController, which adds it.
 */
#include "game/actors/player.h"

#include <cmath>

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/assets/material.h"
#include "engine/physics/box_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/transform.h"
#include "engine/time/time.h"
#include "game/actors/player_controller.h"
#include "game/actors/track_motion.h"
#include "game/core/game_sounds.h"
#include "game/core/world_system.h"

namespace game {
namespace {

constexpr float kRestAngle = -45.0f;
constexpr float kStopSeconds = 2.0f;

bool Pressed() {
  return engine::Input::GetKeyDown(engine::Key::G) || engine::Input::GetMouseButtonDown(0);
}
bool Released() {
  return engine::Input::GetKeyUp(engine::Key::G) || engine::Input::GetMouseButtonUp(0);
}

}  // namespace

void Player::Start() {
  boxCollider = GetComponent<engine::BoxCollider>();
  rotate.z = kRestAngle;  // applied at the first release, chop step or stop
}

void Player::FixedUpdate() {
  if (engine::Time::fixedStepIndex() == 0) {
    unstartedSeconds_ = 0.0f;
    ReadInput();
  }
  Advance(StepMotionTime());
}

void Player::Update() {
  // With no physics step to carry the motion, input and the whole frame time are handled here.
  if (!FrameMovesInSteps()) {
    ReadInput();
    Advance(engine::Time::deltaTime());
    return;
  }
  // Taken and cleared before the tests, so time that cannot be chopped now is dropped rather than
  // carried into a later frame.
  const float owed = unstartedSeconds_;
  unstartedSeconds_ = 0.0f;
  if (!(owed > 0.0f) || !IsAttack || AtkObstacle) return;
  if (const WorldSystem* world = WorldSystem::Instance(); world && world->IsStart) RotateAttack(owed);
}

void Player::ReadInput() {
  if (Pressed()) {
    downAtk = true;
    IsAttack = true;
  }
  // Handled after the press, so a press and release in the same frame leave the knife at rest.
  if (Released()) {
    IsAttack = false;
    downAtk = false;
    rotate.z = kRestAngle;
    if (engine::BoxCollider* box = boxCollider.Get()) box->SetEnabled(true);
    ApplyRotation();
  }
}

void Player::Advance(float seconds) {
  if (IsAttack && !AtkObstacle) {
    if (const WorldSystem* world = WorldSystem::Instance(); world && world->IsStart) RotateAttack(seconds);
    else if (engine::Time::fixedStepIndex() >= 0) unstartedSeconds_ += seconds;
  }
  // Comes after the chop, so the slice that ends a stop does not swing; chopping resumes with the
  // next one.
  if (AtkObstacle) {
    stopAtkTime -= seconds;
    if (stopAtkTime <= 0.0f) {
      AtkObstacle = false;
      // Refilled at the end of a stop rather than in NotAttack, so a second hit during a stop
      // leaves the countdown running as it was.
      stopAtkTime = kStopSeconds;
      Tint(false);
    }
  }
}

void Player::RotateAttack(float seconds) {
  if (!(seconds > 0.0f)) return;
  float step = Speed * seconds;
  // A whole chop (down and up again) ends where it began: a step of several keeps only the last.
  constexpr float kChop = 2.0f * -kRestAngle;
  // A quarter second is 225 degrees, cut to 90 + 45 = 135; from rest both end at 0. Keeping one
  // whole chop bounds the loop yet still passes through both turns.
  if (step > 2.0f * kChop) step = kChop + std::fmod(step, kChop);
  // Each pass covers one stroke and hands the rest to the opposite one. From rest, 0.06 s is 54
  // degrees: 45 down to 0, then 9 back up, leaving z at -9.
  while (step > 0.0f) {
    // A down-stroke starts from the raised knife: ten a second while the chop is held.
    if (downAtk && rotate.z <= kRestAngle) GameSounds::Swish();
    if (downAtk) {
      const float room = 0.0f - rotate.z;
      if (step < room) {
        rotate.z += step;
        break;
      }
      rotate.z = 0.0f;
      downAtk = false;
      step -= room;
    } else {
      const float room = rotate.z - kRestAngle;
      if (step < room) {
        rotate.z -= step;
        break;
      }
      rotate.z = kRestAngle;
      downAtk = true;
      step -= room;
    }
  }
  ApplyRotation();
}

void Player::NotAttack() {
  engine::Log::Info("攻击到障碍物，停止攻击两秒");
  AtkObstacle = true;
  // If downAtk is still false here, the next swing finds no room upward, turns at once and starts
  // with a down-stroke.
  rotate.z = kRestAngle;
  ApplyRotation();
  Tint(true);
}

void Player::Tint(bool on) {
  // A repeated Tint(true) would record the red copies as the renderers' own materials, and the
  // blade could not get its colours back.
  if (on == tinted_) return;
  tinted_ = on;
  if (on) {
    // Collected at each stop: the knife in hand may have changed since the last one.
    std::vector<engine::MeshRenderer*> renderers;
    gameObject().GetComponentsInChildren<engine::MeshRenderer>(renderers);
    tint_.clear();
    for (engine::MeshRenderer* r : renderers) {
      TintedRenderer entry;
      entry.renderer = r;
      entry.own = r->materials;
      for (const std::shared_ptr<engine::Material>& m : r->materials) {
        if (!m) {
          // Empty slots are kept so that both lists match the renderer slot for slot.
          entry.tinted.push_back(m);
          continue;
        }
        // Copied because materials are held by shared pointers; changing one in place would redden
        // whatever else uses it.
        auto red = std::make_shared<engine::Material>(*m);
        red->color = m->color * glm::vec4(1.0f, 0.38f, 0.34f, 1.0f);
        red->emission = glm::vec4(0.55f, 0.04f, 0.02f, 1.0f);
        entry.tinted.push_back(std::move(red));
      }
      r->materials = entry.tinted;
      tint_.push_back(std::move(entry));
    }
    return;
  }
  // Renderers that have gone are skipped, and the index stops at the shorter list in case the
  // number of slots has changed.
  for (TintedRenderer& entry : tint_)
    if (engine::MeshRenderer* r = entry.renderer.Get())
      for (size_t i = 0; i < r->materials.size() && i < entry.own.size(); ++i) r->materials[i] = entry.own[i];
}

void Player::SelectEnableKnife(const std::string& _name) {
  if (knifesDic.count(_name)) {
    for (auto& [name, handle] : knifesDic) {
      engine::SceneObject* model = handle.Get();
      if (!model) continue;
      if (name == _name) {
        if (!model->activeInHierarchy()) model->SetActive(true);
      } else if (model->activeInHierarchy()) {
        model->SetActive(false);
      }
    }
    return;
  }
  // The old models are hidden first, because CreateKnife adds the new one without touching the
  // others.
  for (auto& [name, handle] : knifesDic)
    if (engine::SceneObject* model = handle.Get(); model && model->activeInHierarchy())
      model->SetActive(false);
  PlayerController::Instance().CreateKnife(_name);
}

std::string Player::ShownKnife() const {
  // Tests the model's own flag, so a knife under an inactive parent still counts as shown.
  for (const auto& [name, handle] : knifesDic)
    if (const engine::SceneObject* model = handle.Get(); model && model->activeSelf()) return name;
  return {};
}

void Player::ApplyRotation() {
  transform().SetLocalEulerAngles(rotate);
}

}  // namespace game
