#include "app/autoplay.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/scene/scene_object.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_collision.h"
#include "game/actors/enemy_obstacle.h"
#include "game/actors/finish_enemy.h"
#include "game/actors/player.h"
#include "game/actors/player_controller.h"
#include "game/core/world_system.h"
#include "game/level/level_controller.h"
#include "game/ui/i_pointer_event_handler.h"
#include "game/ui/ui_clearing_view.h"
#include "game/ui/ui_controller.h"
#include "game/ui/ui_main_view.h"

namespace app {
namespace {

// Both ranges are closed, so ranges that only touch at an end count as overlapping.
bool Overlaps(float lo, float hi, float windowLo, float windowHi) {
  return hi >= windowLo && lo <= windowHi;
}

// How far the track goes toward the knife in a frame of `seconds` while the level runs.
float Travel(float speed, float seconds) {
  return std::max(0.0f, speed * seconds);
}

// The screen centre of a page's widget, once the page shows and the widget has been laid out.
template <class Page, class Widget>
std::optional<glm::vec2> CentreOnShownPage(Widget* (*find)(const Page&)) {
  const Page* page = game::TTUIPage::FindPage<Page>();  // twice a frame: allocates nothing
  if (!page || !page->isActive()) return std::nullopt;
  const engine::SceneObject* go = page->gameObject.Get();
  if (!go || !go->activeInHierarchy()) return std::nullopt;
  const Widget* widget = find(*page);
  const engine::RectTransform* rect =
      widget ? widget->template GetComponent<engine::RectTransform>() : nullptr;
  if (!rect || !rect->laidOut() || !widget->gameObject().activeInHierarchy()) return std::nullopt;
  return rect->screenRect().center();
}

game::IPointerEventHandler* TouchArea(const game::UIMainView& page) {
  const engine::SceneObject* go = page.gameObject.Get();
  return go ? go->GetComponentInChildren<game::IPointerEventHandler>() : nullptr;
}

engine::Button* RestartButton(const game::UIClearingView& page) {
  const game::UIClearingViewComponent* ui = page.monoUI.Get();
  return ui ? ui->ReStartBtn_But.Get() : nullptr;
}

}  // namespace

Autoplay::Autoplay() {
  if (const char* env = std::getenv("KESTRUM_AUTOPLAY_NEXT_AFTER"); env && *env) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(env, &end, 10);
    if (end && *end == '\0' && n >= 1 && n <= 100000) nextAfter_ = n;
  }
  const char* careless = std::getenv("KESTRUM_AUTOPLAY_CARELESS");
  careless_ = careless && std::string_view(careless) == "1";
}

void Autoplay::Poll(uint64_t frame, std::vector<engine::InputEvent>& out) {
  const auto start = std::chrono::steady_clock::now();
  Decide(frame, out);
  spentNanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void Autoplay::Decide(uint64_t frame, std::vector<engine::InputEvent>& out) {
  const glm::vec2 centre = engine::Input::screenSize() * 0.5f;
  if (clicking_) {  // the second half of a click: released where it was pressed
    clicking_ = false;
    Press(false, heldAt_, out);
    return;
  }
  if (const auto button = CentreOnShownPage<game::UIClearingView>(&RestartButton)) {
    if (holding_) {
      Press(false, heldAt_, out);
      return;
    }
    // NEXT is tapped (pressed, and released a frame later) three frames after the level ended,
    // whether or not the page's account of the level has finished: the button works at once.
    const auto& result = game::UIController::Instance().lastResult();
    if (result && frame < result->frame + nextAfter_ - 1) return;
    Press(true, *button, out);
    clicking_ = true;
    return;
  }
  if (const auto area = CentreOnShownPage<game::UIMainView>(&TouchArea)) {
    if (holding_) {
      Press(false, heldAt_, out);
      return;
    }
    Press(true, *area, out);  // starts the level; held on, the knife chops at once if it should
    return;
  }
  const game::WorldSystem* world = game::WorldSystem::Instance();
  Press(world && world->IsStart && WantChop(), centre, out);
}

// Decided from what the screen shows at the start of the frame and where the track will have
// gone by its end, as a finger that sees the fruit coming would: a piece that will pass through
// the reach within the frame is chopped for, an obstacle that will come near is let go for. At
// 8 fps the track moves 1.5 units a frame, more than a piece's reach; looking at the start alone
// would miss the pieces that cross it between two looks.
bool Autoplay::WantChop() const {
  if (careless_) return true;  // the finger never lifts
  const game::Player* knife = game::PlayerController::Instance().GetPlayer();
  if (!knife) return false;
  const float kz = knife->transform().position().z;
  const game::LevelController& level = game::LevelController::Instance();
  // This frame's time (the clock has been read); the track stands still before the level runs.
  const float frame = level.GetIsStart() ? engine::Time::deltaTime() : 0.0f;
  const game::LevelModule& track = level.levelModule;
  for (const auto& [slot, handle] : track.ObstaclesOnTrack()) {
    const engine::SceneObject* obstacle = handle.Get();
    const game::EnemyObstacle* record = obstacle ? obstacle->GetComponent<game::EnemyObstacle>() : nullptr;
    if (!record) continue;
    const float z = obstacle->transform().position().z;
    const float travel = Travel(record->Speed(), frame);
    if (Overlaps(z - record->Distance * 0.5f - travel, z + record->Distance * 0.5f, kz - kObstacleBehind,
                 kz + kObstacleAhead))
      return false;
  }
  for (const auto& [slot, handle] : track.FruitsOnTrack()) {
    const engine::SceneObject* fruit = handle.Get();
    const game::Enemy* enemy = fruit ? fruit->GetComponent<game::Enemy>() : nullptr;
    if (!enemy) continue;
    const float travel = Travel(enemy->Speed(), frame);
    // A fruit's live pieces are still its children, within its length of its origin: a fruit
    // that far from the reach (and from where its pieces travel to) has none in it, and its
    // pieces are not read (most of the track is ahead of the knife at any time). The margin is
    // the whole length, twice what is needed.
    const float z = fruit->transform().position().z;
    const float margin = enemy->Distance + kPieceAhead + kPieceBehind;
    if (z + margin < kz - kPieceBehind || z - margin - travel > kz + kPieceAhead) continue;
    for (const engine::Handle<game::EnemyCollision>& piece : enemy->child) {
      const game::EnemyCollision* p = piece.Get();
      if (!p || p->IsDead) continue;
      const float pz = p->transform().position().z;
      if (Overlaps(pz - travel, pz, kz - kPieceBehind, kz + kPieceAhead)) return true;
    }
  }
  return false;
}

void Autoplay::Press(bool down, glm::vec2 at, std::vector<engine::InputEvent>& out) {
  // Asking for the state already held sends nothing, so Poll can repeat its wish every frame and a
  // hold stays one press.
  if (down == holding_) return;
  holding_ = down;
  if (down) heldAt_ = at;
  engine::InputEvent event{down ? engine::InputEvent::Kind::PointerDown
                                : engine::InputEvent::Kind::PointerUp};
  // A release reports the place of its press, whatever position the caller passes.
  event.position = down ? at : heldAt_;
  out.push_back(event);
}

}  // namespace app
