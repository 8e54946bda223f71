#pragma once
// A binding component of the knife's scene setup: one button reference, used by nothing.
#include "engine/scene/object.h"
#include "engine/serial/registry.h"
#include "engine/ui/button.h"
#include "game/core/component_base.h"

namespace game {

class PlayerComponent final : public ComponentBase {
 public:
  // The restart button; a template that points it at anything but a Button is refused.
  engine::Handle<engine::Button> ReStartBtn_But;

  static void Describe(engine::TypeBuilder<PlayerComponent>& t) {
    t.Field("ReStartBtn_But", &PlayerComponent::ReStartBtn_But);
  }
};

}  // namespace game
