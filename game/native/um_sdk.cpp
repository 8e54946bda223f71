/*
 * Passes analytics events to the current runtime's client. The client is looked up for each call
 * and not stored, so a change of runtime leaves no stale reference here.
 */
#include "game/native/um_sdk.h"

#include "engine/native/analytics_client.h"
#include "engine/scene/runtime.h"

namespace game {

namespace {
engine::AnalyticsClient& Client() {
  return engine::Runtime::Current().Service<engine::AnalyticsClient>();
}
}  // namespace

void UmSdk::Init() {
  Client().Start();
  Client().SetLogEnabled(false);
}

void UmSdk::Event(std::string_view eventId) {
  Client().Event(eventId);
}

void UmSdk::Event(std::string_view eventId, std::string_view label) {
  Client().Event(eventId, label);
}

void UmSdk::Event(std::string_view eventId, const std::map<std::string, std::string>& attributes) {
  Client().Event(eventId, attributes);
}

// The map is returned by value, so a caller can add entries without affecting anyone else.
std::map<std::string, std::string> UmSdk::SetCommonParam1(int32_t /*lvId*/, int32_t /*curPlan*/) {
  return {};
}

std::map<std::string, std::string> UmSdk::SetCommonParam(int32_t /*curPlan*/) {
  return {};
}

}  // namespace game
