/*
 * Puts the light in the RenderScene service's list on enable and erases it on disable, since that
 * list is given a plain pointer to it.
 */
#include "engine/render/light.h"

#include <glm/geometric.hpp>

#include "engine/render/render_scene.h"
#include "engine/scene/runtime.h"
#include "engine/scene/transform.h"

namespace engine {

glm::vec3 Light::direction() const {
  return glm::normalize(transform().forward());
}

void Light::OnEnable() {
  Runtime::Current().Service<RenderScene>().lights.push_back(this);
}
void Light::OnDisable() {
  std::erase(Runtime::Current().Service<RenderScene>().lights, this);
}

}  // namespace engine
