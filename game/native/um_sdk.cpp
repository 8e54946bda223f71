#include "game/native/um_sdk.h"

#include "engine/native/analytics_client.h"
#include "engine/scene/runtime.h"

namespace game {

UmSdk::UmSdk(engine::Runtime& rt) : client_(rt.Service<engine::AnalyticsClient>()) {}

UmSdk& UmSdk::Instance() { return engine::Runtime::Current().Service<UmSdk>(); }

void UmSdk::Init() {
  client_.Start();
  client_.SetLogEnabled(false);
}

void UmSdk::Event(std::string_view eventId) { client_.Event(eventId); }

void UmSdk::Event(std::string_view eventId, std::string_view label) { client_.Event(eventId, label); }

void UmSdk::Event(std::string_view eventId, const std::map<std::string, std::string>& attributes) {
  client_.Event(eventId, attributes);
}

std::map<std::string, std::string> UmSdk::SetCommonParam1(int32_t /*lvId*/, int32_t /*curPlan*/) { return {}; }

std::map<std::string, std::string> UmSdk::SetCommonParam(int32_t /*curPlan*/) { return {}; }

}  // namespace game
