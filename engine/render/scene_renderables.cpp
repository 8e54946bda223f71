#include "engine/render/scene_renderables.h"

#include "engine/scene/runtime.h"

namespace engine {

void CollectRenderables(Runtime& /*rt*/, std::vector<Renderable>& /*out*/) {}

}  // namespace engine
