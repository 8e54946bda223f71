/*
 * Builds the page layers on demand and finds the layer for a page type. Instance calls InitRoot
 * when no live root is recorded; InitRoot adds the component to the canvas object, records it and
 * makes one sub-canvas per table row. LayerFor reads the fields filled there, and OnDestroy clears
 * the record.
 */
#include "game/ui/tt_ui_root.h"

#include "engine/scene/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace game {
namespace {

TTUIRootState& State() {
  return engine::Runtime::Current().Service<TTUIRootState>();
}

// Turns a handle whose object is gone into null, so LayerFor never touches a dead layer.
engine::Transform* TransformOf(const engine::Handle<engine::SceneObject>& h) {
  engine::SceneObject* o = h.Get();
  return o ? &o->transform() : nullptr;
}

}  // namespace

TTUIRoot* TTUIRoot::Instance() {
  // A failed build is not remembered: without a canvas object the caller gets null, and the next
  // call tries again.
  if (!State().m_Instance) InitRoot();
  return State().m_Instance.Get();
}

void TTUIRoot::InitRoot() {
  engine::SceneObject* canvas = engine::Runtime::Current().FindObject("Canvas");
  if (!canvas) return;
  TTUIRoot* r = canvas->AddComponent<TTUIRoot>();
  // Recorded before the layers exist, so a call to Instance during their creation finds this root
  // and does not start a second build.
  State().m_Instance = r;
  r->root = canvas;
  struct Layer {
    const char* name;
    int32_t order;
    // A pointer to member lets the one loop store each new object in its own field.
    engine::Handle<engine::SceneObject> TTUIRoot::*field;
  };
  for (const Layer& layer : {Layer{"NormalRoot", kNormalOrder, &TTUIRoot::normalRoot},
                             Layer{"FixedRoot", kFixedOrder, &TTUIRoot::fixedRoot},
                             Layer{"PopupRoot", kPopupOrder, &TTUIRoot::popupRoot},
                             Layer{"CompoundRoot", kCompoundOrder, &TTUIRoot::compoundRoot}}) {
    engine::SceneObject* o = CreateSubCanvasForRoot(&canvas->transform(), layer.order);
    o->name = layer.name;
    r->*layer.field = o;
    o->transform().localScale = glm::vec3(1.0f);
  }
}

engine::SceneObject* TTUIRoot::CreateSubCanvasForRoot(engine::Transform* root, int32_t sort) {
  engine::SceneObject* o = engine::SceneObject::Create("canvas");
  o->transform().SetParent(root, /*worldPositionStays=*/true);
  o->layer = engine::Layers::NameToLayer("UI");
  auto* rect = o->AddComponent<engine::RectTransform>();
  rect->SetInsetAndSizeFromParentEdge(engine::RectTransform::Edge::Left, 0.0f, 0.0f);
  rect->SetInsetAndSizeFromParentEdge(engine::RectTransform::Edge::Top, 0.0f, 0.0f);
  // Anchors at 0 and 1 on both axes tie the rect to opposite corners of its parent, so the layer
  // follows the parent's size.
  rect->anchorMin = {0.0f, 0.0f};
  rect->anchorMax = {1.0f, 1.0f};
  auto* canvas = o->AddComponent<engine::Canvas>();
  canvas->overrideSorting = true;
  canvas->sortingOrder = sort;
  o->AddComponent<engine::GraphicRaycaster>();
  return o;
}

engine::Transform* TTUIRoot::LayerFor(UIType type) const {
  switch (type) {
    case UIType::CompoundRoot:
      return TransformOf(compoundRoot);
    case UIType::Normal:
      return TransformOf(normalRoot);
    case UIType::Fixed:
      return TransformOf(fixedRoot);
    case UIType::PopUp:
      return TransformOf(popupRoot);
    case UIType::None:
      return nullptr;
  }
  return nullptr;
}

void TTUIRoot::OnDestroy() {
  // Neither lookup creates anything, and the record is cleared only if it still names this root,
  // so a newer root stays recorded.
  if (engine::Runtime* rt = engine::Runtime::CurrentOrNull())
    if (TTUIRootState* state = rt->FindService<TTUIRootState>(); state && state->m_Instance.Get() == this)
      state->m_Instance = nullptr;
}

}  // namespace game
