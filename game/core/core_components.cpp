/*
 * Ties each core type to the text name it is registered under in the global component registry.
 */
#include "game/core/core_components.h"

#include "engine/serial/registry.h"
#include "game/core/bind_ui_setting.h"
#include "game/core/component_base.h"
#include "game/core/publish_subscribe_system.h"
#include "game/core/real_time.h"
#include "game/core/world_system.h"

namespace game {

void RegisterCoreComponents() {
  engine::ComponentRegistry& registry = engine::ComponentRegistry::Global();
  registry.Register<WorldSystem>("WorldSystem");
  registry.Register<PublishSubscribeSystem>("PublishSubscribeSystem");
  registry.Register<ComponentBase>("ComponentBase");
  registry.Register<RealTime>("RealTime");
  // BindUISetting is a plain struct with a Describe function, not a component, so it goes in as a
  // record.
  registry.RegisterRecord<BindUISetting>("BindUISetting");
}

}  // namespace game
