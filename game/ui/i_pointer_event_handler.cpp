/*
 * Answers a press on the touch area by logging and publishing an event; the pointer data is
 * ignored.
 */
#include "game/ui/i_pointer_event_handler.h"

#include "engine/log/log.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"

namespace game {

void IPointerEventHandler::OnPointerDown(const engine::PointerEventData&) {
  engine::Log::Info("GameStart");
  PublishSubscribeSystem::Instance().Publish(NameManage::GameStart);
}

}  // namespace game
