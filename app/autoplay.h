#pragma once
// --autoplay: plays as a player would, through the real input path only. It taps the main page's
// touch area to start a level, holds the pointer while a fruit piece is or will within the frame
// be in reach under the knife and no obstacle is or will be near, and lets go otherwise, and clicks the result page's restart button
// (a press and a release on it). Where it presses is read from the pages' laid-out rectangles;
// what the presses do is up to the UI's hit testing, exactly as for a finger.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/input/input.h"

namespace app {

class Autoplay final : public engine::InputSource {
 public:
  void Poll(uint64_t frame, std::vector<engine::InputEvent>& out) override;

  // The time spent in Poll since the last call, in microseconds: the driver's own work, which
  // the report keeps out of the game's frame.
  double TakeSpentUs() {
    const double us = double(spentNanos_) / 1e3;
    spentNanos_ = 0;
    return us;
  }

  // Reach along the track, in world units from the knife's plane (+z: still to come). A piece is
  // worth a chop from a little before it reaches the blade's depth until just after it; an
  // obstacle makes the knife let go well before the blade could touch it. Both are tested
  // against where a thing is now and where the frame will take it (the look one frame ahead).
  static constexpr float kPieceAhead = 1.1f;
  static constexpr float kPieceBehind = 0.6f;
  static constexpr float kObstacleAhead = 2.2f;
  static constexpr float kObstacleBehind = 1.0f;
  // Frames from a level's end to the tap on the result page's NEXT button; the environment's
  // KESTRUM_AUTOPLAY_NEXT_AFTER (1 .. 100,000) asks for more, to picture the result page's account.
  // KESTRUM_AUTOPLAY_CARELESS=1 plays a careless player, who never lifts the finger during a level.
  static constexpr uint64_t kNextAfterFrames = 3;

  Autoplay();

 private:
  void Decide(uint64_t frame, std::vector<engine::InputEvent>& out);
  bool WantChop() const;
  void Press(bool down, glm::vec2 at, std::vector<engine::InputEvent>& out);

  bool holding_ = false;
  glm::vec2 heldAt_{0.0f};
  bool clicking_ = false;  // pressed on the restart button; the release comes next frame
  int64_t spentNanos_ = 0;
  uint64_t nextAfter_ = kNextAfterFrames;
  bool careless_ = false;
};

}  // namespace app
