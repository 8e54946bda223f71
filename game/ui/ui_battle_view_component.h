#pragma once
// The battle page's widgets, set in its template.
#include "engine/scene/object.h"
#include "engine/serial/registry.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/core/component_base.h"

namespace game {

class UIBattleViewComponent final : public ComponentBase {
 public:
  engine::Handle<engine::Image> Bar_Ima;    // the progress bar: its fill amount
  engine::Handle<engine::Text> Scores_Tex;  // the level score
  engine::Handle<engine::Text> Bonus_Tex;   // "BONUS", shown on bonus levels only (may be absent)

  static void Describe(engine::TypeBuilder<UIBattleViewComponent>& t) {
    t.Field("Bar_Ima", &UIBattleViewComponent::Bar_Ima)
        .Field("Scores_Tex", &UIBattleViewComponent::Scores_Tex)
        .Field("Bonus_Tex", &UIBattleViewComponent::Bonus_Tex);
  }
};

}  // namespace game
