#pragma once
// The main page's touch area: a pointer going down on its graphic starts a level. It answers no
// other input event; its two callback fields are kept for templates and never set or called.
#include <functional>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"
#include "engine/ui/pointer_events.h"

namespace game {

class IPointerEventHandler final : public engine::Component, public engine::IPointerDownHandler {
 public:
  std::function<void(const engine::PointerEventData&)> ActionPointerDown;
  std::function<void(const engine::PointerEventData&)> ActionPointerUp;

  // Logs "GameStart", then publishes "GameStart" with no values.
  void OnPointerDown(const engine::PointerEventData& eventData) override;

  static void Describe(engine::TypeBuilder<IPointerEventHandler>&) {}
};

}  // namespace game
