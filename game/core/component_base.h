#pragma once
// The base of components that only hold references to user-interface elements set up in the
// scene or a page template (the knife's and the pages' widget holders). No fields, no behaviour.
#include "engine/scene/component.h"

namespace game {

class ComponentBase : public engine::Component {};

}  // namespace game
