#pragma once
// The game's wrapper over the analytics client. Nothing in the game starts it.
// One per runtime: `UmSdk::Instance()`.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace engine {
class AnalyticsClient;
class Runtime;
}  // namespace engine

namespace game {

class UmSdk {
 public:
  explicit UmSdk(engine::Runtime& rt);
  static UmSdk& Instance();

  // Starts the analytics client, then turns its logging off.
  void Init();
  void Event(std::string_view eventId);
  void Event(std::string_view eventId, std::string_view label);
  void Event(std::string_view eventId, const std::map<std::string, std::string>& attributes);
  // Each returns a new, empty attribute map; the arguments are not used.
  std::map<std::string, std::string> SetCommonParam1(int32_t lvId, int32_t curPlan);
  std::map<std::string, std::string> SetCommonParam(int32_t curPlan);

 private:
  engine::AnalyticsClient& client_;
};

}  // namespace game
