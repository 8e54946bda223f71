#pragma once
// A directional light: it shines along its transform's forward, like the sun, with no position.
// The first active one lights the scene; it also carries the scene's ambient colour, so a scene
// sets all of its lighting in one place.
//
// With `shadows` on, what mesh renderers draw opaque (those that cast) shades what lies behind it
// from the light, within `shadowDistance` of the camera: a depth map of `shadowResolution`
// texels a side, filtered, the light's direct part dimmed by `shadowStrength` (ambient light
// still reaches a shadowed face).
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

class Light final : public Component {
 public:
  glm::vec4 color{1.0f, 0.97f, 0.92f, 1.0f};
  float intensity = 1.0f;
  glm::vec4 ambientColor{0.45f, 0.47f, 0.52f,
                         1.0f};  // light from every side, so shadowed faces keep their colour
  bool shadows = false;
  float shadowStrength = 0.7f;   // 0: no shadow, 1: only ambient light in the shadow
  float shadowDistance = 40.0f;  // along the camera's view, from its near plane
  int shadowResolution = 1024;   // texels a side (clamped to what the GPU takes, at least 64)

  static void Describe(TypeBuilder<Light>& t) {
    t.Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("ambientColor", &Light::ambientColor)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength)
        .Field("shadowDistance", &Light::shadowDistance)
        .Field("shadowResolution", &Light::shadowResolution);
  }

  glm::vec3 direction() const;  // the way the light travels, unit length

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
