/*
 * Enters Slice and Slice_Manager in the global component registry under strings equal to their
 * class names.
 */
#include "game/actors/slice_components.h"

#include "engine/serial/registry.h"
#include "game/actors/slice.h"
#include "game/actors/slice_manager.h"

namespace game {

void RegisterSliceComponents() {
  engine::ComponentRegistry& registry = engine::ComponentRegistry::Global();
  registry.Register<Slice>("Slice");
  registry.Register<Slice_Manager>("Slice_Manager");
}

}  // namespace game
