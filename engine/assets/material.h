#pragma once
// A material: which shader draws a surface and with what colour and texture. Stored as
// "<path>.mat.json": {"shader": "lit", "color": [1, 0.2, 0.2, 1], "texture": "textures/wood.png"}.
#include <memory>
#include <string>

#include <glm/vec4.hpp>

#include "engine/serial/registry.h"

namespace engine {

// Lets what keeps data per material by its address (the renderer's texture of each material) see
// when the material is gone, or another one lives at that address. A copy is another material:
// it gets a token of its own.
class MaterialLife {
 public:
  MaterialLife() : token_(std::make_shared<char>()) {}
  MaterialLife(const MaterialLife&) : MaterialLife() {}
  MaterialLife& operator=(const MaterialLife&) { return *this; }
  std::weak_ptr<const void> Watch() const { return token_; }

 private:
  std::shared_ptr<char> token_;
};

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
  // Whether the sun's shadow map darkens it (lit, vertex and background shaders). Off for what no
  // caster's shadow can reach, which then pays for no lookup.
  bool receiveShadows = true;
  MaterialLife life;

  static void Describe(TypeBuilder<Material>& t) {
    t.Field("shader", &Material::shader)
        .Field("color", &Material::color)
        .Field("texture", &Material::texture)
        .Field("transparent", &Material::transparent)
        .Field("specular", &Material::specular)
        .Field("shininess", &Material::shininess)
        .Field("emission", &Material::emission)
        .Field("receiveShadows", &Material::receiveShadows);
  }
};

}  // namespace engine
