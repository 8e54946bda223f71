#pragma once
// The belt's finish: its everyday materials, or gold for the levels that reward a player (the
// bonus levels). It sits on the track's own object, beside its mesh renderer, and remembers the
// everyday materials when it starts, so switching back restores them exactly.
//
//   TrackLook::SetGolden(level.IsBonus);  // at every level start
#include <memory>
#include <vector>

#include "engine/assets/material.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"

namespace engine {
class MeshRenderer;
}

namespace game {

class TrackLook final : public engine::Component {
 public:
  std::vector<std::shared_ptr<engine::Material>> goldenMaterials;  // one per submesh, like the renderer's

  // Gold on or off for the track of the running runtime (the object named "Track"). False when
  // there is no such track or it has no golden materials: it then stays as it is.
  static bool SetGolden(bool golden);
  void Apply(bool golden);
  bool golden() const { return golden_; }

  static void Describe(engine::TypeBuilder<TrackLook>& t) {
    t.Field("goldenMaterials", &TrackLook::goldenMaterials);
  }

 protected:
  void Awake() override;

 private:
  engine::Handle<engine::MeshRenderer> renderer_;
  std::vector<std::shared_ptr<engine::Material>> everyday_;
  bool golden_ = false;
};

}  // namespace game
