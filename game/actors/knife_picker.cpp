/*
 * Lets the player browse the knife table with two buttons and shows the knife at hand on the real
 * player object. OnEnable picks the starting entry and looks for a price crossed since the last
 * showing; Step moves on from there, and both finish in Refresh, which writes the labels. Browsing
 * switches the visible model even for a locked knife, so OnDisable has to undo such a preview.
 * Update rewrites the labels when the entry or the total differs from what they were written for.
 */
#include "game/actors/knife_picker.h"

#include <string>

#include "engine/log/log.h"
#include "engine/scene/scene_object.h"
#include "game/actors/knife_catalogue.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
#include "game/core/game_sounds.h"

namespace game {
namespace {

// 15000 -> "15,000"
std::string Grouped(int32_t n) {
  std::string digits = std::to_string(n < 0 ? 0 : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: for 15000 that is at i = 2, with
    // three left. The i > 0 test keeps 500 from becoming ",500".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

int IndexOf(std::string_view model) {
  const KnifeInfo* knife = KnifeCatalogue::Find(model);
  // An unknown or empty name, such as ShownKnife() gives when no model is active, falls back to
  // the first knife.
  return knife ? int(knife - KnifeCatalogue::All().data()) : 0;
}

}  // namespace

void KnifePicker::Awake() {
  engine::Handle<KnifePicker> self(this);
  const std::pair<engine::Handle<engine::Button>*, int> arrows[] = {{&Previous, -1}, {&Next, 1}};
  for (const auto& [arrow, by] : arrows) {
    engine::Button* button = arrow->Get();
    if (!button) {
      engine::Log::Warning("KnifePicker on '" + gameObject().name + "' is missing its " +
                           (by < 0 ? "Previous" : "Next") + " button");
      continue;
    }
    // The listener holds a handle rather than this, so a click that outlives the picker does
    // nothing.
    button->onClick.AddListener([self, by = by] {
      if (KnifePicker* picker = self.Get()) picker->Step(by);
    });
  }
}

void KnifePicker::OnEnable() {
  // What the knife shows now: the choice, or (after a debug key) whatever it was switched to.
  const Player* player = PlayerController::Instance().GetPlayer();
  showing_ = IndexOf(player ? player->ShownKnife() : KnifeCatalogue::Chosen());
  const int32_t total = KnifeCatalogue::RunningTotal();
  // The first showing has no earlier total to compare with. Without this test the free knife,
  // price 0 against -1, would count as newly unlocked.
  if (seenTotal_ >= 0) {
    const auto knives = KnifeCatalogue::All();
    // Searched from the dearest down, so one knife wins when several prices are crossed. Going
    // from 400 to 1600 passes 500 and 1500, and index 2 is taken.
    for (int k = int(knives.size()) - 1; k >= 0; --k)
      if (knives[size_t(k)].price > seenTotal_ && knives[size_t(k)].price <= total) {
        showing_ = fresh_ = k;
        PlayerController::Instance().SelectKnife(std::string(knives[size_t(k)].model));
        KnifeCatalogue::Choose(knives[size_t(k)]);
        break;
      }
  }
  seenTotal_ = total;
  shownLabel_ = -1;  // written again: "new" may have come or gone
  Refresh();
}

void KnifePicker::OnDisable() {
  const KnifeInfo& knife = KnifeCatalogue::All()[size_t(showing_)];
  if (!KnifeCatalogue::Unlocked(knife)) PlayerController::Instance().SelectKnife(std::string(KnifeCatalogue::Chosen()));
}

void KnifePicker::Update() {
  if (shownLabel_ != showing_ || shownTotal_ != KnifeCatalogue::RunningTotal()) Refresh();
}

void KnifePicker::Step(int by) {
  const int count = int(KnifeCatalogue::All().size());
  // The added count keeps the index in range, since % can give a negative result: from 0 stepping
  // by -1, (-1 + 6) % 6 is 5.
  showing_ = ((showing_ + by) % count + count) % count;
  fresh_ = -1;
  const KnifeInfo& knife = KnifeCatalogue::All()[size_t(showing_)];
  PlayerController::Instance().SelectKnife(std::string(knife.model));
  if (KnifeCatalogue::Unlocked(knife)) KnifeCatalogue::Choose(knife);
  GameSounds::Tap();
  Refresh();
}

void KnifePicker::Refresh() {
  const KnifeInfo& knife = KnifeCatalogue::All()[size_t(showing_)];
  const int32_t total = KnifeCatalogue::RunningTotal();
  shownLabel_ = showing_;
  shownTotal_ = total;
  const bool unlocked = total >= knife.price;
  if (engine::Text* title = Title.Get()) {
    title->text = std::string(knife.title);
    title->color.a = unlocked ? 1.0f : 0.6f;
  }
  if (engine::Text* price = Price.Get()) {
    if (unlocked)
      price->text = std::string(showing_ == fresh_ ? "NEW!  " : "") +
                    (knife.price == 0 ? "FREE" : Grouped(knife.price) + " POINTS");
    else
      price->text = "LOCKED  " + Grouped(total) + " / " + Grouped(knife.price);
    price->color = unlocked ? glm::vec4(1.0f, 0.86f, 0.3f, 1.0f) : glm::vec4(1.0f, 1.0f, 1.0f, 0.7f);
  }
}

}  // namespace game
