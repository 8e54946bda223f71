/*
 * Flattens the canvas trees into one sorted list of graphics, then draws and hit-tests from that
 * list. UpdateLayout rebuilds it from each root canvas through two methods that call each other:
 * Visit places one object, Collect records its graphics and visits its children. Populate reads
 * the list forwards and Raycast backwards, so both need a layout pass first. Pointer events climb
 * from the hit object through its parents, and handles keep the press until its release.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/render/renderer.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

UiSystem::UiSystem(Runtime& rt) : rt_(rt) {
  parts_.resize(4096);  // slots of objects and components alike; doubles when outgrown
  rt_.AddSystem(this);
}

// A reused slot fails the generation test and a changed component set the version test; either
// rebuilds the entry. The reference points into parts_, so a later call that grows the vector
// invalidates it: finish with it before recursing. Disabled components are cached too, so callers
// test enabled() themselves.
const UiSystem::Parts& UiSystem::PartsOf(SceneObject& object) {
  const uint32_t slot = object.Slot();
  if (slot >= parts_.size()) parts_.resize(std::max<size_t>(slot + 1, parts_.size() * 2));
  Parts& p = parts_[slot];
  if (p.generation == object.Generation() && p.version == object.componentsVersion()) return p;
  p = Parts{};
  p.generation = object.Generation();
  p.version = object.componentsVersion();
  for (const auto& c : object.components()) {
    if (!c->IsAlive()) continue;
    Component* raw = c.get();
    if (!p.rect) p.rect = dynamic_cast<RectTransform*>(raw);
    if (!p.canvas) p.canvas = dynamic_cast<Canvas*>(raw);
    if (!p.raycaster) p.raycaster = dynamic_cast<GraphicRaycaster*>(raw);
    if (!p.scaler) p.scaler = dynamic_cast<CanvasScaler*>(raw);
    if (Graphic* g = dynamic_cast<Graphic*>(raw)) {
      if (p.graphicCount < Parts::kGraphics) p.graphics[p.graphicCount] = g;
      // Counts past the end of the array on purpose: a fourth graphic is not stored, but the count
      // sends Collect to the full lookup.
      ++p.graphicCount;
    }
  }
  return p;
}

UiSystem::~UiSystem() {
  rt_.RemoveSystem(this);
}

void UiSystem::AddCanvas(Canvas& canvas) {
  if (std::find(canvases_.begin(), canvases_.end(), &canvas) == canvases_.end()) canvases_.push_back(&canvas);
}

void UiSystem::RemoveCanvas(Canvas& canvas) {
  std::erase(canvases_, &canvas);
}

bool UiSystem::IsRoot(const Canvas& canvas) {
  // A disabled canvas above does not count, so a canvas nested under it becomes a root itself
  // unless a higher one is enabled.
  for (const Transform* t = canvas.transform().parent(); t; t = t->parent()) {
    SceneObject& o = t->gameObject();
    if (!o.activeInHierarchy()) continue;
    if (const Canvas* c = PartsOf(o).canvas; c && c->enabled()) return false;
  }
  return true;
}

// Overwrites the root's scale and placement on every pass, so values set elsewhere do not last.
// With a 1920x1080 screen and a scale of 2, the size is 960x540 canvas units and the pivot sits at
// (960, 540) pixels.
void UiSystem::DriveRoot(Canvas& canvas, Placement& placement) {
  const Parts& parts = PartsOf(canvas.gameObject());
  const CanvasScaler* scaler = parts.scaler;
  const float s = scaler && scaler->enabled() ? scaler->ScaleFor(screen_) : 1.0f;
  placement.pivot = screen_ * 0.5f;
  placement.scale = {s, s};
  placement.size = screen_ / s;
  placement.rectPivot = {0.5f, 0.5f};
  Transform& t = canvas.transform();
  t.localScale = {s, s, 1.0f};
  if (RectTransform* r = parts.rect) {
    r->anchorMin = r->anchorMax = glm::vec2(0.0f);
    r->pivot = {0.5f, 0.5f};
    r->sizeDelta = placement.size;
    r->SetAnchoredPosition(placement.pivot);
    r->screenRect_ = {{0.0f, 0.0f}, screen_};
    r->screenScale_ = placement.scale;
    r->laidOut_ = true;
  } else {
    t.localPosition.x = placement.pivot.x;
    t.localPosition.y = placement.pivot.y;
  }
}

void UiSystem::UpdateLayout() {
  screen_ = rt_.input().screenSize;
  entries_.clear();
  groups_ = 0;
  sequence_ = 0;
  for (Canvas* canvas : canvases_) {
    if (!canvas->IsAlive() || !canvas->isActiveAndEnabled() || !IsRoot(*canvas)) continue;
    Placement root;
    DriveRoot(*canvas, root);
    const GraphicRaycaster* raycaster = PartsOf(canvas->gameObject()).raycaster;
    Collect(canvas->gameObject(), root, canvas->sortingOrder, groups_++, raycaster && raycaster->enabled());
  }
  // Found in hierarchy order, so usually in order already unless a canvas sorts apart.
  const auto before = [](const Entry& a, const Entry& b) {
    // At equal sorting orders the canvas reached later draws on top, and graphics of two groups
    // never interleave.
    if (a.order != b.order) return a.order < b.order;
    if (a.group != b.group) return a.group < b.group;
    return a.sequence < b.sequence;
  };
  if (!std::is_sorted(entries_.begin(), entries_.end(), before)) std::sort(entries_.begin(), entries_.end(), before);
  laidOutFrame_ = rt_.frame();
}

void UiSystem::ForEachDrawn(const std::function<void(const Graphic&)>& visit) const {
  for (const Entry& e : entries_)
    if (e.graphic->IsAlive() && e.graphic->isActiveAndEnabled()) visit(*e.graphic);
}

void UiSystem::Collect(SceneObject& object, const Placement& placement, int order, int group, bool raycast) {
  const Parts& parts = PartsOf(object);
  if (parts.graphicCount <= Parts::kGraphics) {
    for (int i = 0; i < parts.graphicCount; ++i)
      if (parts.graphics[i]->enabled()) entries_.push_back({parts.graphics[i], order, group, sequence_++, raycast});
  } else {
    const size_t first = graphics_.size();
    object.GetComponents<Graphic>(graphics_);
    for (size_t i = first; i < graphics_.size(); ++i)
      if (graphics_[i]->enabled()) entries_.push_back({graphics_[i], order, group, sequence_++, raycast});
    // Trimmed before the children are visited, because their own Collect calls share this scratch
    // vector.
    graphics_.resize(first);
  }
  for (Transform* child : object.transform().children())
    Visit(child->gameObject(), placement, order, group, raycast);
}

// An inactive object is skipped with its whole subtree, whose rectangles keep their last results.
// An object without a RectTransform has zero size, so its children's anchors all meet at its
// pivot.
void UiSystem::Visit(SceneObject& object, const Placement& parent, int order, int group, bool raycast) {
  if (!object.activeInHierarchy()) return;
  Transform& t = object.transform();
  Placement p;
  glm::vec2 local(t.localPosition.x, t.localPosition.y);
  const Parts& parts = PartsOf(object);
  RectTransform* r = parts.rect;
  if (r) {
    // Must run before anchoredPosition_ is read: a move made to the transform since the last write
    // would otherwise be overwritten below.
    r->SyncFromTransform();
    const glm::vec2 origin = -parent.rectPivot * parent.size;
    // In an 800x600 parent with a centred pivot, origin is (-400, -300). Anchors (0, 0) and (1, 1)
    // with a pivot of 0.5 give a reference of (0, 0), and a sizeDelta of (-20, -20) a size of
    // 780x580.
    const glm::vec2 low = origin + r->anchorMin * parent.size;
    const glm::vec2 high = origin + r->anchorMax * parent.size;
    const glm::vec2 reference = low + (high - low) * r->pivot;
    local = reference + r->anchoredPosition_;
    if (!r->hasWritten_ || local != r->written_) r->WriteTransform(reference);
    p.size = (r->anchorMax - r->anchorMin) * parent.size + r->sizeDelta;
    p.rectPivot = r->pivot;
  }
  p.pivot = parent.pivot + parent.scale * local;
  p.scale = parent.scale * glm::vec2(t.localScale.x, t.localScale.y);
  if (r) {
    const glm::vec2 a = p.pivot - p.scale * p.rectPivot * p.size;
    const glm::vec2 b = a + p.scale * p.size;
    // A negative scale swaps the corners, so they are sorted before y is flipped. On a screen 600
    // high, 100 to 150 from the bottom becomes 450 to 500 from the top.
    const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    r->screenRect_ = {{lo.x, screen_.y - hi.y}, {hi.x, screen_.y - lo.y}};  // y down from the top
    r->screenScale_ = glm::abs(p.scale);
    r->laidOut_ = true;
  }
  if (const Canvas* c = parts.canvas; c && c->enabled()) {
    // Replaces the inherited flag: a nested canvas without its own enabled raycaster takes no
    // hits. A disabled canvas skips this block, and its graphics stay in the enclosing canvas's
    // group.
    raycast = parts.raycaster && parts.raycaster->enabled();
    if (c->overrideSorting) {
      order = c->sortingOrder;
      group = groups_++;
    }
  }
  Collect(object, p, order, group, raycast);
}

Graphic* UiSystem::Raycast(glm::vec2 screenPoint) const {
  // Backwards, because the last drawn is on top. Graphics may have been destroyed or disabled
  // since the layout, so each is checked again.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    Graphic* g = it->graphic;
    if (!it->raycast || !g->IsAlive() || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
    const RectTransform* r = g->rectTransform();
    if (r && r->laidOut() && r->screenRect().Contains(screenPoint)) return g;
  }
  return nullptr;
}

void UiSystem::Populate(std::vector<UiQuad>& out) {
  const uint64_t frame = rt_.frame();
  for (const Entry& e : entries_)
    if (e.graphic->IsAlive() && e.graphic->isActiveAndEnabled()) e.graphic->Populate(out, frame);
}

template <class H>
H* UiSystem::FindHandler(SceneObject* hit, SceneObject** owner) {
  // An inactive object is passed over but the climb goes on. `owner` is written only when a
  // handler is found, so callers set it to null first.
  for (SceneObject* o = hit; o;
       o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
    if (!o->activeInHierarchy()) continue;
    for (const auto& c : o->components())
      if (c->IsAlive() && c->enabled())
        if (H* h = dynamic_cast<H*>(c.get())) {
          if (owner) *owner = o;
          return h;
        }
  }
  return nullptr;
}

void UiSystem::DispatchPointer() {
  const InputState& input = rt_.input();
  if (!input.pointerDown && !input.pointerUp) return;
  pointer_.position = input.pointerPosition;
  if (input.pointerDown) {
    pointer_.pressPosition = input.pointerPosition;
    Graphic* hit = Raycast(input.pointerPosition);
    SceneObject* hitObject = hit ? &hit->gameObject() : nullptr;
    pointer_.hitObject = hitObject;
    SceneObject* downOwner = nullptr;
    SceneObject* clickOwner = nullptr;
    IPointerDownHandler* down = FindHandler<IPointerDownHandler>(hitObject, &downOwner);
    FindHandler<IPointerClickHandler>(hitObject, &clickOwner);
    // Without a down handler, the click handler's object counts as pressed. For an icon with a
    // down handler inside a clickable button, pressed_ is the icon and clickPressed_ the button.
    pressed_ = downOwner ? downOwner : clickOwner;
    clickPressed_ = clickOwner;
    pointer_.pointerPress = pressed_;
    if (down) {
      Component* c = dynamic_cast<Component*>(down);
      rt_.Guarded("OnPointerDown", *c, [&] { down->OnPointerDown(pointer_); });
    }
    if (input.pointerUp) UpdateLayout();  // the press may have changed what the release finds
  }
  if (input.pointerUp) {
    SceneObject* pressed = pressed_.Get();
    SceneObject* clickPressed = clickPressed_.Get();
    // Cleared before the release handlers run, so the stored press is over whatever they do.
    pressed_ = nullptr;
    clickPressed_ = nullptr;
    pointer_.pointerPress = pressed;
    Graphic* hit = Raycast(input.pointerPosition);
    SceneObject* hitObject = hit ? &hit->gameObject() : nullptr;
    pointer_.hitObject = hitObject;
    if (pressed && pressed->activeInHierarchy()) {
      // The search climbs from the pressed object, so a parent can answer the release.
      if (IPointerUpHandler* up = FindHandler<IPointerUpHandler>(pressed, nullptr)) {
        rt_.Guarded("OnPointerUp", *dynamic_cast<Component*>(up), [&] { up->OnPointerUp(pointer_); });
      }
    }
    SceneObject* clickOwner = nullptr;
    // Owners are compared, not graphics, so pressing a button's label and releasing on its icon
    // still clicks. This lookup follows OnPointerUp, so a handler disabled there is passed over.
    IPointerClickHandler* click = FindHandler<IPointerClickHandler>(hitObject, &clickOwner);
    if (click && clickPressed && clickOwner == clickPressed && clickPressed->activeInHierarchy()) {
      rt_.Guarded("OnPointerClick", *dynamic_cast<Component*>(click),
                  [&] { click->OnPointerClick(pointer_); });
    }
  }
}

void UiSystem::AfterUpdate() {
  if (canvases_.empty()) return;
  // Hit-testing wants the places the frame's calls left; a frame without a press or a release
  // has nothing to test, and the pass before drawing places everything anyway.
  const InputState& input = rt_.input();
  if (!input.pointerDown && !input.pointerUp) return;
  UpdateLayout();
  DispatchPointer();
}

void UiSystem::Render() {
  // Laid out again after the frame's tweens and destroys, so what is drawn (and what the next
  // frame's input sees before its own pass) is where things are now.
  UpdateLayout();
  // Checked after the layout, so rectangles stay current without a renderer.
  Renderer* renderer = Renderer::Of(rt_);
  if (!renderer || renderer->IsNull() || entries_.empty()) return;
  UiDrawList& list = rt_.Service<UiDrawList>();
  Populate(quads_);
  for (const UiQuad& q : quads_) list.Add(q);
  quads_.clear();
}

}  // namespace engine
