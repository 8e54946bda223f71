#pragma once
// The result page: the passed-level title, shown or hidden by "ResultInit", and the restart
// button, which publishes "ReStartGame".
#include <cstdint>

#include "engine/scene/object.h"
#include "game/ui/tt_ui_page.h"
#include "game/ui/ui_clearing_feedback.h"
#include "game/ui/ui_clearing_view_component.h"

namespace game {

class UIClearingView final : public TTUIPageOf<UIClearingView> {
 public:
  engine::Handle<UIClearingViewComponent> monoUI;
  engine::Handle<UIClearingFeedback> feedback;  // the template's account of the level; none: title only

  UIClearingView()
      : TTUIPageOf(UIType::Normal, UIMode::DoNothing, UICollider::None, UIMove::None) {
    uiPath = "UIClearingView";  // the template's name in its bundle: stored data, so spelled out
  }

  // Binds monoUI, hooks the restart button, subscribes Init to "ResultInit".
  void OnLoaded(engine::SceneObject* go) override;
  // Shows the title root when the level was passed, hides it otherwise; the scores are not shown.
  void Init(bool isPass, int32_t totalScore, int32_t bestScore);
  void ReStartBtn();
  // "LevelResult": the account of the level just judged. A page built after it was published
  // shows the last one (the first level end of a run builds the page a frame later).
  void ShowResult(int32_t level, int32_t score, int32_t target, int32_t available, int32_t stars, int32_t best,
                  int32_t total, bool newBest);
};

}  // namespace game
