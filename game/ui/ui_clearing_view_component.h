#pragma once
// The result page's widgets, set in its template.
#include "engine/scene/object.h"
#include "engine/serial/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/core/component_base.h"

namespace game {

class UIClearingViewComponent final : public ComponentBase {
 public:
  engine::Handle<engine::Button> ReStartBtn_But;
  engine::Handle<engine::RectTransform> root_titleWin_Rec;  // the passed-level title, shown or hidden whole
  engine::Handle<engine::Text> root_titleWin_Tex;           // its text; no code writes it

  static void Describe(engine::TypeBuilder<UIClearingViewComponent>& t) {
    t.Field("ReStartBtn_But", &UIClearingViewComponent::ReStartBtn_But)
        .Field("root_titleWin_Rec", &UIClearingViewComponent::root_titleWin_Rec)
        .Field("root_titleWin_Tex", &UIClearingViewComponent::root_titleWin_Tex);
  }
};

}  // namespace game
