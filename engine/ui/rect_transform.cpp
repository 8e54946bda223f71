/*
 * Works out an element's rectangle from its anchors and its parent, and keeps the anchored
 * position and the transform's local X and Y in agreement. Sizes are not cached: rect() asks the
 * parent's rect(), and so on up the chain. WriteTransform records what it wrote in written_, and
 * SyncFromTransform compares the transform with that record to notice moves made elsewhere. Code
 * here that needs the current position must go through anchoredPosition() before using the field.
 */
#include "engine/ui/rect_transform.h"

#include "engine/scene/scene_object.h"

namespace engine {

const RectTransform* RectTransform::ParentRect() const {
  // Only the direct parent counts; without a RectTransform there, the parent size and the anchor
  // reference are both zero.
  const Transform* parent = transform().parent();
  return parent ? parent->gameObject().GetComponent<RectTransform>() : nullptr;
}

glm::vec2 RectTransform::ParentSize() const {
  const RectTransform* parent = ParentRect();
  return parent ? parent->rect().size() : glm::vec2(0.0f);
}

glm::vec2 RectTransform::AnchorReference() const {
  const RectTransform* parent = ParentRect();
  if (!parent) return glm::vec2(0.0f);
  const glm::vec2 size = parent->rect().size();
  // For a parent 200 wide with pivot 0.5, origin is -100; anchors 0 and 1 give -100 and 100, and
  // an own pivot of 0.25 puts the reference at -50.
  const glm::vec2 origin = -parent->pivot * size;
  const glm::vec2 low = origin + anchorMin * size;
  const glm::vec2 high = origin + anchorMax * size;
  return low + (high - low) * pivot;
}

void RectTransform::SyncFromTransform() const {
  if (!hasWritten_) return;
  const glm::vec3& local = transform().localPosition;
  const glm::vec2 now(local.x, local.y);
  // Exact comparison works because written_ holds the very values stored. A parent's resize alone
  // leaves them equal and so is not mistaken for a move.
  if (now == written_) return;
  anchoredPosition_ = now - AnchorReference();
  // Without this the same move would be converted again on the next read, perhaps against a
  // changed reference.
  written_ = now;
}

void RectTransform::WriteTransform(glm::vec2 anchorReference) const {
  const glm::vec2 local = anchorReference + anchoredPosition_;
  glm::vec3& position = transform().localPosition;
  position.x = local.x;
  position.y = local.y;
  written_ = local;
  hasWritten_ = true;
}

glm::vec2 RectTransform::anchoredPosition() const {
  SyncFromTransform();
  return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(glm::vec2 position) {
  anchoredPosition_ = position;
  WriteTransform(AnchorReference());
}

glm::vec2 RectTransform::offsetMin() const {
  return anchoredPosition() - sizeDelta * pivot;
}

glm::vec2 RectTransform::offsetMax() const {
  return anchoredPosition() + sizeDelta * (glm::vec2(1.0f) - pivot);
}

void RectTransform::SetOffsetMin(glm::vec2 offset) {
  const glm::vec2 change = offset - offsetMin();
  sizeDelta -= change;
  // offsetMin() above has already synced the field. At width 100 and pivot 0.5, moving the left
  // edge by 20 gives width 80 and shifts the pivot by 10, so the right edge stays put.
  SetAnchoredPosition(anchoredPosition_ + change * (glm::vec2(1.0f) - pivot));
}

void RectTransform::SetOffsetMax(glm::vec2 offset) {
  const glm::vec2 change = offset - offsetMax();
  sizeDelta += change;
  // The pivot moves by its own share of the growth, which holds the lower-left corner still.
  SetAnchoredPosition(anchoredPosition_ + change * pivot);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  const bool far = edge == Edge::Top || edge == Edge::Right;
  const float anchor = far ? 1.0f : 0.0f;
  // With both anchors on the edge their span is zero, so sizeDelta is the whole size.
  anchorMin[axis] = anchor;
  anchorMax[axis] = anchor;
  sizeDelta[axis] = size;
  glm::vec2 position = anchoredPosition();
  // At the far edge, inset 10, size 40 and pivot 0.5 give -30. The other axis keeps its position.
  position[axis] = far ? -inset - size * (1.0f - pivot[axis]) : inset + size * pivot[axis];
  SetAnchoredPosition(position);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = axis == Axis::Horizontal ? 0 : 1;
  // For a parent 300 wide and anchors 0 and 1, a size of 200 stores -100.
  sizeDelta[i] = size - ParentSize()[i] * (anchorMax[i] - anchorMin[i]);
}

UiRect RectTransform::rect() const {
  const glm::vec2 size = (anchorMax - anchorMin) * ParentSize() + sizeDelta;
  UiRect r;
  r.min = -pivot * size;
  r.max = r.min + size;
  return r;
}

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
  t.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Custom(
          "anchoredPosition",
          [](RectTransform& r, const nlohmann::json& v, ReadContext& ctx) {
            FieldCodec<glm::vec2>::Read(r.anchoredPosition_, v, ctx);
            r.hasWritten_ = false;  // the stored position places the element, not the transform
          },
          [](const RectTransform& r, WriteContext& ctx) {
            // Read through the getter, so a pending move of the transform is stored too.
            return FieldCodec<glm::vec2>::Write(r.anchoredPosition(), ctx);
          })
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("pivot", &RectTransform::pivot);
}

}  // namespace engine
