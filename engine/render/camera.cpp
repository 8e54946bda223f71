/*
 * Builds a camera's view and projection matrices, and chains them to place world points on the
 * screen. Enabled cameras keep themselves listed in the runtime's RenderScene as raw pointers, so
 * each push on enable needs its erase on disable.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <array>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/render_scene.h"
#include "engine/scene/runtime.h"

namespace engine {

std::span<const EnumEntry<CameraClearFlags>> EnumTraits<CameraClearFlags>::Entries() {
  static constexpr std::array<EnumEntry<CameraClearFlags>, 3> entries{{
      {"SkyGradient", CameraClearFlags::SkyGradient},
      {"SolidColor", CameraClearFlags::SolidColor},
      {"Depth", CameraClearFlags::Depth},
  }};
  return entries;
}

glm::mat4 Camera::worldToCameraMatrix() const {
  // Scene space has +z forward; GL's eye space looks down -z. The z flip is a mirror, which
  // is why front faces are clockwise on screen (the renderer sets glFrontFace to match).
  const Transform& t = transform();
  // The object's scale is left out, so scaling a camera's object does not stretch its view.
  const glm::mat4 rigid = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(rigid);
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
  const float nearPlane = std::max(nearClipPlane, 1e-4f);
  // Keeps the depth range from being empty or reversed, which would break the projection: near 0.3
  // puts far at 0.3003 or beyond.
  const float farPlane = std::max(farClipPlane, nearPlane * 1.001f);
  const float fov = std::clamp(fieldOfView, 1.0f, 179.0f);
  return glm::perspective(glm::radians(fov), aspect > 0 ? aspect : 1.0f, nearPlane, farPlane);
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world, glm::vec2 screenSize) const {
  const float aspect = screenSize.y > 0 ? screenSize.x / screenSize.y : 1.0f;
  const glm::vec4 eye = worldToCameraMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = ProjectionMatrix(aspect) * eye;
  // Points in the camera's own plane have w = 0. Behind the camera w is negative and x and y come
  // out mirrored, so callers must look at the returned z first.
  const float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  const glm::vec2 ndc = glm::vec2(clip) / w;
  // NDC y points up and pixels count down: on 800 x 600, NDC (0, 1) lands on (400, 0).
  return {(ndc.x * 0.5f + 0.5f) * screenSize.x, (0.5f - ndc.y * 0.5f) * screenSize.y, -eye.z};
}

Camera* Camera::main() {
  Runtime* rt = Runtime::CurrentOrNull();
  if (!rt) return nullptr;
  for (SceneObject* o : rt->FindObjectsWithTag("MainCamera"))
    if (Camera* c = o->GetComponent<Camera>(); c && c->enabled()) return c;
  return nullptr;
}

void Camera::OnEnable() {
  Runtime::Current().Service<RenderScene>().cameras.push_back(this);
}
void Camera::OnDisable() {
  std::erase(Runtime::Current().Service<RenderScene>().cameras, this);
}

}  // namespace engine
