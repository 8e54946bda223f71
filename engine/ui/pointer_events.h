#pragma once
// Pointer events of the UI. The event system hit-tests the pointer against the graphics of every
// canvas that carries a GraphicRaycaster, highest sorting order first, and sends each event to
// the first object, from the graphic hit up through its parents, that has an enabled component
// answering it. A click is a press and a release on the same click handler.
#include <glm/vec2.hpp>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"

namespace engine {

struct PointerEventData {
  glm::vec2 position{0.0f};          // screen pixels from the top-left corner
  glm::vec2 pressPosition{0.0f};     // where the pointer went down
  int button = 0;                    // the primary pointer
  Handle<SceneObject> hitObject;     // the object of the graphic under the pointer, if any
  Handle<SceneObject> pointerPress;  // the object that took the press
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& eventData) = 0;
};

// Sent on release to the object that took the press, wherever the pointer is then.
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& eventData) = 0;
};

class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& eventData) = 0;
};

}  // namespace engine
