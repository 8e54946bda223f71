#include "engine/render/shadow_fit.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace engine {

ShadowView FitShadow(const glm::mat4& worldToCamera, float fovDegrees, float aspect, float nearPlane,
                     float shadowDistance, glm::vec3 lightDirection, int resolution) {
  // How far behind the view's slice (towards the light) a caster may stand and still be drawn.
  constexpr float kCasterReach = 30.0f;
  ShadowView out;
  const float nearZ = std::max(nearPlane, 1e-3f);
  const float farZ = std::max(shadowDistance, nearZ * 1.01f);
  const float fov = glm::radians(std::clamp(fovDegrees, 1.0f, 179.0f));
  const glm::mat4 slice = glm::perspective(fov, aspect > 0 ? aspect : 1.0f, nearZ, farZ) * worldToCamera;
  const glm::mat4 toWorld = glm::inverse(slice);

  glm::vec3 dir = glm::length(lightDirection) > 1e-6f ? glm::normalize(lightDirection) : glm::vec3(0, -1, 0);
  const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 lightView = glm::lookAt(glm::vec3(0.0f), dir, up);

  glm::vec3 lo(0.0f), hi(0.0f);
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 ndc(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f, 1.f);
    glm::vec4 w = toWorld * ndc;
    w /= w.w;
    const glm::vec3 l = glm::vec3(lightView * w);
    lo = i == 0 ? l : glm::min(lo, l);
    hi = i == 0 ? l : glm::max(hi, l);
  }
  const float res = static_cast<float>(std::max(resolution, 1));
  // Square texels: the larger side sets the size, and the box's corner sits on the texel grid.
  const float side = std::max(std::max(hi.x - lo.x, hi.y - lo.y), 1e-3f);
  const float texel = side / res;
  const glm::vec2 centre = (glm::vec2(lo) + glm::vec2(hi)) * 0.5f;
  glm::vec2 corner = glm::floor((centre - side * 0.5f) / texel) * texel;
  const float sideSnapped = texel * res;
  // Light view space looks down -z: the nearest point to the light has the largest z.
  const glm::mat4 ortho = glm::ortho(corner.x, corner.x + sideSnapped, corner.y, corner.y + sideSnapped,
                                     -(hi.z + kCasterReach), -lo.z);
  out.viewProjection = ortho * lightView;
  const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
  out.texture = bias * out.viewProjection;
  out.texelWorld = texel;
  return out;
}

}  // namespace engine
