#include "game/core/world_hooks.h"

#include <utility>
#include <vector>

#include "engine/scene/runtime.h"

namespace game {
namespace {

struct Wiring {
  std::string name;
  std::function<void(WorldHooks&)> wire;
};

// Code, not game state: which library fills which step is the same for every runtime.
std::vector<Wiring>& Wirings() {
  static std::vector<Wiring> wirings;
  return wirings;
}

}  // namespace

WorldHooks::WorldHooks() {
  for (const Wiring& w : Wirings()) w.wire(*this);
}

WorldHooks& WorldHooks::Current() {
  return engine::Runtime::Current().Service<WorldHooks>();
}

void WorldHooks::AddWiring(std::string name, std::function<void(WorldHooks&)> wire) {
  for (const Wiring& w : Wirings())
    if (w.name == name) return;
  Wirings().push_back({std::move(name), wire});
  if (engine::Runtime* rt = engine::Runtime::CurrentOrNull())
    if (WorldHooks* hooks = rt->FindService<WorldHooks>()) wire(*hooks);
}

}  // namespace game
