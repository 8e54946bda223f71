#pragma once
// Where a directional light's shadow map looks: an orthographic box along the light that holds
// the part of the camera's view nearer than the shadow distance, plus room towards the light for
// casters standing above it. No GL, so the fit can be checked on its own.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

struct ShadowView {
  glm::mat4 viewProjection{1.0f};  // world to the light's clip space, for the depth pass
  glm::mat4 texture{1.0f};         // world to the map's 0..1 texture coordinates and depth
  float texelWorld = 0.0f;         // one texel's width in world units
};

// `worldToCamera` and the perspective (vertical `fovDegrees`, `aspect`, `nearPlane`) are the
// camera's; `lightDirection` is the way the light travels. The box's sides snap to whole texels,
// so a moving camera does not make shadow edges crawl.
ShadowView FitShadow(const glm::mat4& worldToCamera, float fovDegrees, float aspect, float nearPlane,
                     float shadowDistance, glm::vec3 lightDirection, int resolution);

}  // namespace engine
