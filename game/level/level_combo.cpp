/*
 * Both kinds of change end in one helper, which traces the count only when that channel is wanted
 * but updates the page regardless.
 */
#include "game/level/level_combo.h"

#include <limits>

#include "engine/log/trace.h"
#include "game/ui/ui_controller.h"

namespace game {
namespace {

void Changed(int32_t n) {
  if (engine::Trace::Wanted("combo")) engine::Trace::Emit("combo", {{"n", n}});
  UIController::Instance().SetUICombo(n);
}

}  // namespace

void LevelCombo::Hit() {
  if (count_ < std::numeric_limits<int32_t>::max()) ++count_;
  if (count_ > best_) best_ = count_;
  Changed(count_);
}

void LevelCombo::Break() {
  // Repeated misses send the page one 0, not many.
  if (count_ == 0) return;
  count_ = 0;
  Changed(0);
}

}  // namespace game
