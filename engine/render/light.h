#pragma once
// A directional light: it shines along its transform's forward, like the sun, with no position.
// The first active one lights the scene; it also carries the scene's ambient colour, so a scene
// sets all of its lighting in one place.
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

  static void Describe(TypeBuilder<Light>& t) {
    t.Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("ambientColor", &Light::ambientColor);
  }

  glm::vec3 direction() const;  // the way the light travels, unit length

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
