/*
 * Clamps and counts each vibration request, traces it when wanted, and forwards it only when
 * enabled with a backend set.
 */
#include "engine/haptics/haptics.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/log/trace.h"

namespace engine {

void Haptics::Vibrate(int ms) {
  ms = std::clamp(ms, 1, 5000);
  ++requests_;
  if (Trace::Wanted("haptic")) Trace::Emit("haptic", {{"ms", ms}});
  if (enabled_ && backend_) backend_->Vibrate(ms);
}

}  // namespace engine
