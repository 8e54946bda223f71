#include "game/actors/player.h"

#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/assets/material.h"
#include "engine/physics/box_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/transform.h"
#include "engine/time/time.h"
#include "game/actors/player_controller.h"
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

void Player::Update() {
  if (Pressed()) {
    downAtk = true;
    IsAttack = true;
  }
  if (Released()) {
    IsAttack = false;
    downAtk = false;
    rotate.z = kRestAngle;
    if (engine::BoxCollider* box = boxCollider.Get()) box->SetEnabled(true);
    ApplyRotation();
  }
  const WorldSystem* world = WorldSystem::Instance();
  if (IsAttack && !AtkObstacle && world && world->IsStart) RotateAttack();
  if (AtkObstacle) {
    stopAtkTime -= engine::Time::deltaTime();
    if (stopAtkTime <= 0.0f) {
      AtkObstacle = false;
      stopAtkTime = kStopSeconds;
      Tint(false);
    }
  }
}

void Player::RotateAttack() {
  // A down-stroke starts from the raised knife: ten a second while the chop is held.
  if (downAtk && rotate.z <= kRestAngle) GameSounds::Swish();
  const float step = Speed * engine::Time::deltaTime();
  if (downAtk) {
    rotate.z += step;
    if (rotate.z >= 0.0f) {
      rotate.z = 0.0f;
      downAtk = false;
    }
  } else {
    rotate.z -= step;
    if (rotate.z <= kRestAngle) {
      rotate.z = kRestAngle;
      downAtk = true;
    }
  }
  ApplyRotation();
}

void Player::NotAttack() {
  engine::Log::Info("攻击到障碍物，停止攻击两秒");
  AtkObstacle = true;
  rotate.z = kRestAngle;
  ApplyRotation();
  Tint(true);
}

void Player::Tint(bool on) {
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
          entry.tinted.push_back(m);
          continue;
        }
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
  for (auto& [name, handle] : knifesDic)
    if (engine::SceneObject* model = handle.Get(); model && model->activeInHierarchy())
      model->SetActive(false);
  PlayerController::Instance().CreateKnife(_name);
}

void Player::ApplyRotation() {
  transform().SetLocalEulerAngles(rotate);
}

}  // namespace game
