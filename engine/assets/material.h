#pragma once
// A material: which shader draws a surface and with what colour and texture. Stored as
// "<path>.mat.json": {"shader": "lit", "color": [1, 0.2, 0.2, 1], "texture": "textures/wood.png"}.
#include <string>

#include <glm/vec4.hpp>

#include "engine/serial/registry.h"

namespace engine {

class Material final : public Asset {
 public:
  std::string shader = "lit";  // "lit", "unlit", "vertex" (vertex colours, lit), "background" (vertex
                               // colours lit per vertex, drawn first behind everything), "particle", "ui"
  glm::vec4 color{1.0f};
  std::string texture;         // resource path of an image, or empty
  bool transparent = false;    // drawn in the transparent queue, back to front
  float specular = 0.25f;      // strength of the highlight of the lit shaders
  float shininess = 32.0f;
  glm::vec4 emission{0.0f};

  static void Describe(TypeBuilder<Material>& t) {
    t.Field("shader", &Material::shader)
        .Field("color", &Material::color)
        .Field("texture", &Material::texture)
        .Field("transparent", &Material::transparent)
        .Field("specular", &Material::specular)
        .Field("shininess", &Material::shininess)
        .Field("emission", &Material::emission);
  }
};

}  // namespace engine
