#pragma once
// Creates the knife once at game initialisation, selects its visible model and passes requests of
// the track objects on to it.
#include <string>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "game/core/singleton.h"

namespace game {

class Player;

class PlayerController : public Singleton<PlayerController> {
 public:
  void Init();  // the anchor tagged "Player", then the knife
  void CreatePlayer();
  void CreateKnife(const std::string& _name);
  void SelectKnife(const std::string& _name);
  void CannotAttack();  // an obstacle stops the chop for two seconds
  void EnemyEnter(engine::SceneObject* obj);

  Player* GetPlayer() const;  // the knife, or null before Init

 private:
  engine::Handle<engine::SceneObject> parent;  // the anchor: the scene object tagged "Player"
  engine::Handle<Player> player;
};

}  // namespace game
