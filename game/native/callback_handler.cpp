/*
 * Keeps the latest share type in a per-runtime service and ignores the context passed with share
 * results.
 */
#include "game/native/callback_handler.h"

#include "engine/scene/runtime.h"

namespace game {

ShareType& CallbackHandler::ShareType() {
  return engine::Runtime::Current().Service<Statics>().ShareType;
}

void CallbackHandler::ShareSuc(const std::string& /*context*/) {}

void CallbackHandler::ShareFail(const std::string& /*context*/) {}

}  // namespace game
