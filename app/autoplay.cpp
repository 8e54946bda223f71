#include "app/autoplay.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/scene/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "game/actors/enemy.h"
#include "game/actors/enemy_collision.h"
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

bool Overlaps(float lo, float hi, float windowLo, float windowHi) {
  return hi >= windowLo && lo <= windowHi;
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

bool Autoplay::WantChop() const {
  if (careless_) return true;  // the finger never lifts
  const game::Player* knife = game::PlayerController::Instance().GetPlayer();
  if (!knife) return false;
  const float kz = knife->transform().position().z;
  const game::LevelModule& track = game::LevelController::Instance().levelModule;
  for (const auto& [slot, handle] : track.ObstaclesOnTrack()) {
    const engine::SceneObject* obstacle = handle.Get();
    const game::EnemyBase* record = obstacle ? obstacle->GetComponent<game::EnemyBase>() : nullptr;
    if (!record) continue;
    const float z = obstacle->transform().position().z;
    if (Overlaps(z - record->Distance * 0.5f, z + record->Distance * 0.5f, kz - kObstacleBehind,
                 kz + kObstacleAhead))
      return false;
  }
  for (const auto& [slot, handle] : track.FruitsOnTrack()) {
    const engine::SceneObject* fruit = handle.Get();
    const game::Enemy* enemy = fruit ? fruit->GetComponent<game::Enemy>() : nullptr;
    if (!enemy) continue;
    // A fruit's live pieces are still its children, within its length of its origin: a fruit
    // that far from the reach has none in it, and its pieces are not read (most of the track
    // is ahead of the knife at any time). The margin is the whole length, twice what is needed.
    const float z = fruit->transform().position().z;
    const float margin = enemy->Distance + kPieceAhead + kPieceBehind;
    if (z + margin < kz - kPieceBehind || z - margin > kz + kPieceAhead) continue;
    for (const engine::Handle<game::EnemyCollision>& piece : enemy->child) {
      const game::EnemyCollision* p = piece.Get();
      if (!p || p->IsDead) continue;
      const float pz = p->transform().position().z;
      if (pz >= kz - kPieceBehind && pz <= kz + kPieceAhead) return true;
    }
  }
  return false;
}

void Autoplay::Press(bool down, glm::vec2 at, std::vector<engine::InputEvent>& out) {
  if (down == holding_) return;
  holding_ = down;
  if (down) heldAt_ = at;
  engine::InputEvent event{down ? engine::InputEvent::Kind::PointerDown
                                : engine::InputEvent::Kind::PointerUp};
  event.position = down ? at : heldAt_;
  out.push_back(event);
}

}  // namespace app
