#pragma once
// Graphics: what a canvas draws and what the pointer hits. A graphic fills its laid-out
// rectangle; its quads go out in screen pixels, in the order of the canvas hierarchy.
#include <vector>

#include <glm/vec4.hpp>

#include "engine/render/ui_draw_list.h"
#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

class RectTransform;

class Graphic : public Component {
 public:
  glm::vec4 color{1.0f};
  bool raycastTarget = true;  // takes pointer hits (a transparent graphic still does)
  // Multiplies `color` when drawing (a pressed button's tint); not stored.
  glm::vec4 tint{1.0f};

  RectTransform* rectTransform() const;
  glm::vec4 drawColor() const { return color * tint; }

  // Appends the graphic's quads for its last laid-out rectangle (nothing before the first layout).
  // `frame` tells caches which frame the quads are for.
  virtual void Populate(std::vector<UiQuad>& out, uint64_t frame) = 0;

 protected:
  template <class G>
  static void DescribeGraphic(TypeBuilder<G>& t) {
    t.Field("color", static_cast<glm::vec4 G::*>(&Graphic::color))
        .Field("raycastTarget", static_cast<bool G::*>(&Graphic::raycastTarget));
  }
};

}  // namespace engine
