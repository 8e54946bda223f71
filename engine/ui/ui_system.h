#pragma once
// The UI's frame work, a runtime service made when the first canvas is enabled:
//   layout   every root canvas is fitted to the screen (through its CanvasScaler) and every
//            element below it placed on the screen: before drawing, every frame, and before
//            the events of a frame that has a press or a release;
//   events   after the per-frame calls, this frame's pointer press and release are hit-tested
//            and sent as pointer-down, pointer-up and click events;
//   drawing  before the renderer draws, every graphic's quads are handed to it in drawing order:
//            canvases by sorting order, and within a canvas in hierarchy order (a parent before
//            its children, siblings in order).
// Hit-testing needs no renderer: it works the same headless.
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/ui_draw_list.h"
#include "engine/scene/runtime.h"
#include "engine/ui/pointer_events.h"

namespace engine {

class Canvas;
class CanvasScaler;
class Graphic;
class GraphicRaycaster;
class RectTransform;

class UiSystem final : public RuntimeSystem {
 public:
  explicit UiSystem(Runtime& rt);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // Before routines (10), timers (20) and tweens (30); before the renderer (1000).
  int Order() const override { return -50; }
  void AfterUpdate() override;
  void Render() override;

  // Fits the root canvases to the screen and places every element; the rectangles' screen
  // results hold until the next pass.
  void UpdateLayout();
  // The graphic the pointer would hit at `screenPoint` (pixels from the top-left corner), by the
  // last layout: the topmost raycast target on a canvas with a GraphicRaycaster, or null.
  Graphic* Raycast(glm::vec2 screenPoint) const;
  // The quads of every graphic, in drawing order, by the last layout.
  void Populate(std::vector<UiQuad>& out);
  // Each graphic drawn by the last layout, in drawing order (the live and enabled ones).
  void ForEachDrawn(const std::function<void(const Graphic&)>& visit) const;
  // The screen's size in pixels, as the last layout saw it.
  glm::vec2 screenSize() const { return screen_; }

  void AddCanvas(Canvas& canvas);
  void RemoveCanvas(Canvas& canvas);

 private:
  struct Placement {
    glm::vec2 pivot{0.0f};  // the pivot's place on the screen, pixels, y up
    glm::vec2 scale{1.0f};  // screen pixels per local unit
    glm::vec2 size{0.0f};   // the rectangle's size in local units
    glm::vec2 rectPivot{0.5f};
  };
  struct Entry {
    Graphic* graphic;
    int order;     // the sorting order it draws at
    int group;     // the sorting canvas, in the order found
    int sequence;  // hierarchy order
    bool raycast;  // its nearest canvas has a GraphicRaycaster
  };
  // What the layout looks for on an object, found once per change of its components (a layout
  // walks every shown widget every frame, and looking through components by kind is most of it).
  struct Parts {
    uint32_t generation = 0;  // of the object's slot; 0: nothing cached
    uint32_t version = 0;     // SceneObject::componentsVersion when found
    RectTransform* rect = nullptr;
    Canvas* canvas = nullptr;
    GraphicRaycaster* raycaster = nullptr;
    CanvasScaler* scaler = nullptr;
    static constexpr int kGraphics = 3;
    int graphicCount = 0;  // more than kGraphics: looked up each time
    Graphic* graphics[kGraphics] = {};
  };
  const Parts& PartsOf(SceneObject& object);
  // No enabled canvas on an active object above it (Canvas::isRootCanvas, by the cached parts).
  bool IsRoot(const Canvas& canvas);
  void DriveRoot(Canvas& canvas, Placement& placement);
  // The object's graphics, then its children; `placement` is the object's own.
  void Collect(SceneObject& object, const Placement& placement, int order, int group, bool raycast);
  void Visit(SceneObject& object, const Placement& parent, int order, int group, bool raycast);
  void DispatchPointer();
  // The first object from `hit` up through its parents with an enabled component of kind H.
  template <class H>
  static H* FindHandler(SceneObject* hit, SceneObject** owner);

  Runtime& rt_;
  std::vector<Canvas*> canvases_;   // enabled, in the order they were enabled
  std::vector<Entry> entries_;      // drawing order, after a layout pass
  std::vector<Graphic*> graphics_;  // scratch of Collect
  std::vector<Parts> parts_;        // by object slot
  std::vector<UiQuad> quads_;       // scratch of Render
  glm::vec2 screen_{0.0f};
  int groups_ = 0;
  int sequence_ = 0;
  uint64_t laidOutFrame_ = UINT64_MAX;

  PointerEventData pointer_;
  Handle<SceneObject> pressed_;       // took the press: gets the release
  Handle<SceneObject> clickPressed_;  // the click handler under the press
};

}  // namespace engine
