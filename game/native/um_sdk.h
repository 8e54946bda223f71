#pragma once
// The game's wrapper over the analytics client. Nothing in the game starts it.
// A singleton (one per runtime) with no state of its own: the client is the runtime's.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "game/core/singleton.h"

namespace game {

class UmSdk : public Singleton<UmSdk> {
 public:
  // Starts the analytics client, then turns its logging off.
  void Init();
  void Event(std::string_view eventId);
  void Event(std::string_view eventId, std::string_view label);
  void Event(std::string_view eventId, const std::map<std::string, std::string>& attributes);
  // Each returns a new, empty attribute map; the arguments are not used.
  std::map<std::string, std::string> SetCommonParam1(int32_t lvId, int32_t curPlan);
  std::map<std::string, std::string> SetCommonParam(int32_t curPlan);
};

}  // namespace game
