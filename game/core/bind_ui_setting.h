#pragma once
// A settings asset of the page tooling; nothing in the game reads it.
#include "engine/serial/registry.h"

namespace game {

struct BindUISetting {
  bool IsBindRefresh = false;

  static void Describe(engine::TypeBuilder<BindUISetting>& t) {
    t.Field("IsBindRefresh", &BindUISetting::IsBindRefresh);
  }
};

}  // namespace game
