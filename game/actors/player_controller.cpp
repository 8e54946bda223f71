/*
 * Builds the player object from its template, hangs it on the scene's anchor and forwards requests
 * to it. Init must run first, since CreatePlayer uses the anchor unchecked. Model selection goes
 * back and forth: SelectKnife asks the Player, which calls CreateKnife here for a name it does not
 * have yet. Until the player exists, the forwarding calls do nothing.
 */
#include "game/actors/player_controller.h"

#include <stdexcept>

#include "engine/scene/runtime.h"
#include "engine/serial/template.h"
#include "game/actors/knife_catalogue.h"
#include "game/actors/player.h"
#include "game/core/load_manager.h"
#include "game/core/load_path_manager.h"

namespace game {
namespace {

engine::SceneObject& InstantiateCached(std::string_view path) {
  auto source = std::dynamic_pointer_cast<engine::Template>(LoadManager::Instance().ResPrefebPool(path));
  // The cast gives null both for a missing resource and for one of another type, so either ends in
  // this error.
  if (!source) throw engine::LoadError("no template at the resource path '" + std::string(path) + "'");
  return *engine::Instantiate(*source);
}

}  // namespace

void PlayerController::Init() {
  parent = engine::Runtime::Current().FindWithTag("Player");
  if (!parent) throw std::logic_error("the scene has no object tagged \"Player\" to hold the knife");
  CreatePlayer();
}

void PlayerController::CreatePlayer() {
  engine::SceneObject& copy = InstantiateCached(LoadPathManager::Player);
  player = copy.GetComponent<Player>();
  if (!player) {
    // The copy is already instantiated, so it is removed before the throw rather than left behind.
    engine::Destroy(&copy);
    throw engine::LoadError("the template '" + std::string(LoadPathManager::Player) +
                            "' has no Player on its root");
  }
  copy.transform().SetParent(&parent->transform(), true);
  // Model "1" is made first, so it is ready as the fallback whatever the stored choice turns out
  // to be.
  SelectKnife("1");
  // Then the knife the player chose, if it is still theirs.
  if (const std::string_view chosen = KnifeCatalogue::Chosen(); chosen != "1") SelectKnife(std::string(chosen));
}

void PlayerController::CreateKnife(const std::string& _name) {
  Player* knife = player.Get();
  if (!knife) return;
  engine::SceneObject& model = InstantiateCached(std::string(LoadPathManager::Knife) + _name);
  model.transform().SetParent(&knife->transform(), true);
  // Parenting keeps the world placement, so position and rotation are reset to seat the model at
  // the knife's origin; scale is left alone.
  model.transform().localPosition = glm::vec3(0.0f);
  model.transform().localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  // Registered by name, so the next selection switches this model on instead of creating another.
  knife->knifesDic[_name] = &model;
}

void PlayerController::SelectKnife(const std::string& _name) {
  if (Player* knife = player.Get()) knife->SelectEnableKnife(_name);
}

void PlayerController::CannotAttack() {
  if (Player* knife = player.Get()) knife->NotAttack();
}

void PlayerController::EnemyEnter(engine::SceneObject* obj) {
  if (Player* knife = player.Get()) knife->EnemtEnter(obj);
}

Player* PlayerController::GetPlayer() const {
  return player.Get();
}

}  // namespace game
