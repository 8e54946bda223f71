#pragma once
// Canvases: the roots of UI drawing. A root canvas (one with no enabled canvas above it) covers
// the screen; a canvas below it draws as part of it unless it overrides the sorting, in which
// case it draws at its own sorting order among all canvases. Higher orders draw later, above
// lower ones, and take pointer hits first; equal orders keep the order the canvases were found in.
#include <glm/vec2.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

class Canvas final : public Component {
 public:
  bool overrideSorting = false;  // a nested canvas with its own sorting order (a root always has one)
  int sortingOrder = 0;

  // No enabled canvas on an active ancestor.
  bool isRootCanvas() const;

  static void Describe(TypeBuilder<Canvas>& t) {
    t.Field("overrideSorting", &Canvas::overrideSorting).Field("sortingOrder", &Canvas::sortingOrder);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Scales a root canvas to the screen: canvas units are laid out for `referenceResolution`, and
// the screen shows them at a scale between the one that fits the width (match 0) and the one that
// fits the height (match 1), averaged in log space so that doubling the width and halving the
// height cancel out.
//
// `shorterSideWhenTurned`: a screen turned against the reference (landscape for a portrait
// layout) scales by its shorter side over the reference's shorter side instead, so text stays as
// large as on the upright screen of that width rather than shrinking with the short height.
class CanvasScaler final : public Component {
 public:
  glm::vec2 referenceResolution{720.0f, 1280.0f};
  float matchWidthOrHeight = 0.5f;
  bool shorterSideWhenTurned = false;

  // Screen pixels per canvas unit on a screen of `screen` pixels (1 for an empty screen).
  float ScaleFor(glm::vec2 screen) const;

  static void Describe(TypeBuilder<CanvasScaler>& t) {
    t.Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("shorterSideWhenTurned", &CanvasScaler::shorterSideWhenTurned);
  }
};

// Lets the pointer hit the graphics of the canvas it sits on (those with no nearer canvas).
class GraphicRaycaster final : public Component {
 public:
  static void Describe(TypeBuilder<GraphicRaycaster>&) {}
};

}  // namespace engine
