#include "app/register_all.h"

#include "engine/assets/resources.h"

namespace app {

void RegisterAll() { engine::Resources::RegisterCoreKinds(); }

}  // namespace app
