#pragma once
// The knife picker of the main page: two arrows that step through the six knives, showing each on
// the knife itself, with its name and its price, or "LOCKED" and how far the running total has
// come. An unlocked knife becomes the choice at once (kept in the preferences); a locked one is
// only shown, and the chosen knife comes back when the page goes (the level starts).
// When the page comes back after a level whose points unlocked a knife, the picker turns to it,
// takes it as the choice and says it is new.
//
// The picker's whole area takes the touch, so a tap on it never reaches the page's touch area
// that starts the level.
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/serial/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

namespace game {

class KnifePicker final : public engine::Component {
 public:
  engine::Handle<engine::Button> Previous;
  engine::Handle<engine::Button> Next;
  engine::Handle<engine::Text> Title;
  engine::Handle<engine::Text> Price;

  static void Describe(engine::TypeBuilder<KnifePicker>& t) {
    t.Field("Previous", &KnifePicker::Previous)
        .Field("Next", &KnifePicker::Next)
        .Field("Title", &KnifePicker::Title)
        .Field("Price", &KnifePicker::Price);
  }

  int Showing() const { return showing_; }  // index into KnifeCatalogue::All()

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Step(int by);
  void Refresh();

  int showing_ = 0;
  int fresh_ = -1;          // a knife just unlocked, labelled as new until the player steps away
  int32_t seenTotal_ = -1;  // the running total when the page last showed; -1 before it has
  int shownLabel_ = -1;     // the knife the labels were written for
  int32_t shownTotal_ = -1;  // and the running total then (a locked knife's label shows it)
};

}  // namespace game
