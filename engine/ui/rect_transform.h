#pragma once
// Rectangle layout of a UI element inside its parent's rectangle, on a y-up plane in canvas units
// (the way a screen is designed):
//   anchorMin, anchorMax  fractions of the parent rectangle that the element's corners hang from;
//   sizeDelta             the size beyond the anchors' span (the whole size when the anchors meet);
//   pivot                 the point of the element, in fractions of its own size, that the
//                         anchored position places and that its scale keeps still;
//   anchoredPosition      the pivot's offset from the anchors' reference point.
//
// The object's transform mirrors the layout: its local X and Y are the pivot's place in the
// parent's rectangle (origin at the parent's pivot). The anchored position is the truth while the
// layout writes the transform; when something else moves the transform (a tween of the local Y,
// a re-parenting that keeps the world placement), the move becomes the new anchored position. So
// a parent that changes size carries its children along by their anchors, and a local move of a
// UI element behaves as it does for any other object.
//
// A root canvas drives its own rectangle (the screen); the layout pass (UiSystem) places every
// element on the screen before drawing, every frame, and again before the pointer events of a
// frame that has some.
#include <glm/vec2.hpp>

#include "engine/scene/component.h"
#include "engine/serial/registry.h"

namespace engine {

struct UiRect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 size() const { return max - min; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

class RectTransform final : public Component {
 public:
  enum class Edge { Left, Right, Top, Bottom };
  enum class Axis { Horizontal, Vertical };

  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 sizeDelta{100.0f};
  glm::vec2 pivot{0.5f};

  glm::vec2 anchoredPosition() const;
  void SetAnchoredPosition(glm::vec2 position);
  // Lower-left and upper-right corners relative to the lower-left and upper-right anchors.
  glm::vec2 offsetMin() const;
  glm::vec2 offsetMax() const;
  void SetOffsetMin(glm::vec2 offset);
  void SetOffsetMax(glm::vec2 offset);
  // Anchors the element to one parent edge, `inset` units in from it, `size` units across.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
  void SetSizeWithCurrentAnchors(Axis axis, float size);

  // The element's rectangle in its own local space (the pivot at the origin), from the parent's
  // current size.
  UiRect rect() const;

  // Results of the last layout pass, in screen pixels from the top-left corner (pointer units),
  // and screen pixels per canvas unit along each axis. Empty before the element was laid out.
  const UiRect& screenRect() const { return screenRect_; }
  glm::vec2 screenScale() const { return screenScale_; }
  bool laidOut() const { return laidOut_; }

  static void Describe(TypeBuilder<RectTransform>& t);

 private:
  friend class UiSystem;
  const RectTransform* ParentRect() const;
  glm::vec2 ParentSize() const;
  // Where the pivot sits, in the parent's local space, when the anchored position is zero.
  glm::vec2 AnchorReference() const;
  // Takes a move of the transform made by someone else as the new anchored position.
  void SyncFromTransform() const;
  // Writes the pivot's place into the transform.
  void WriteTransform(glm::vec2 anchorReference) const;

  mutable glm::vec2 anchoredPosition_{0.0f};
  mutable glm::vec2 written_{0.0f};  // the local X and Y this layout last wrote
  mutable bool hasWritten_ = false;  // false: the anchored position is the truth, whatever the transform says

  UiRect screenRect_;
  glm::vec2 screenScale_{1.0f};
  bool laidOut_ = false;
};

}  // namespace engine
