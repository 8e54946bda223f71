#pragma once
// The root of the page layers: a component added on first use to the scene's root canvas object
// ("Canvas"), which builds four layer canvases beneath it, each filling the screen with its own
// sorting order, so that page templates never need to know the scene's layout:
//
//   NormalRoot 1500 (Normal pages), FixedRoot 1800, PopupRoot 2000, CompoundRoot 2100.
//
// Higher orders draw above lower ones and take touches first. The live root is kept in the
// current runtime's registry; it is cleared when the root is destroyed (with its "Canvas"), and
// the next use builds a new one on whatever "Canvas" the scene then holds.
#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "game/ui/ui_type.h"

namespace game {

class TTUIRoot;

struct TTUIRootState {
  engine::Handle<TTUIRoot> m_Instance;  // the live root, or none
};

class TTUIRoot final : public engine::Component {
 public:
  // The layers' transforms are reached through their objects, which live under the root object.
  engine::Handle<engine::SceneObject> root;  // the scene's "Canvas"
  engine::Handle<engine::SceneObject> fixedRoot;
  engine::Handle<engine::SceneObject> normalRoot;
  engine::Handle<engine::SceneObject> popupRoot;
  engine::Handle<engine::SceneObject> compoundRoot;

  static constexpr int32_t kNormalOrder = 1500;
  static constexpr int32_t kFixedOrder = 1800;
  static constexpr int32_t kPopupOrder = 2000;
  static constexpr int32_t kCompoundOrder = 2100;

  // The live root, built first when there is none; null when the scene has no active "Canvas".
  static TTUIRoot* Instance();
  static void InitRoot();
  // One layer canvas under `root`, named "canvas" (the caller renames it), filling its parent.
  static engine::SceneObject* CreateSubCanvasForRoot(engine::Transform* root, int32_t sort);

  // The layer for pages of `type`; null for UIType::None (or a layer that is gone).
  engine::Transform* LayerFor(UIType type) const;

 protected:
  void OnDestroy() override;
};

}  // namespace game
