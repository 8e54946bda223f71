#pragma once
// --autoplay: plays through the real input path. It holds the pointer while a fruit piece is in
// reach under the knife and no obstacle is near, and lets go otherwise. Until the game's pages
// exist it also does what a player's taps would: "GameStart" once the game is initialised and
// "ReStartGame" after each "EndGame".
#include <cstdint>
#include <vector>

#include "engine/input/input.h"

namespace app {

class Autoplay final : public engine::InputSource {
 public:
  void Poll(uint64_t frame, std::vector<engine::InputEvent>& out) override;

  // Reach along the track, in world units from the knife's plane (+z: still to come). A piece is
  // worth a chop from a little before it reaches the blade's depth until just after it; an
  // obstacle makes the knife let go well before the blade could touch it, since a release lifts
  // the blade only from the next physics step on.
  static constexpr float kPieceAhead = 1.1f;
  static constexpr float kPieceBehind = 0.6f;
  static constexpr float kObstacleAhead = 2.2f;
  static constexpr float kObstacleBehind = 1.0f;

 private:
  bool WantChop() const;
  void Press(bool down, std::vector<engine::InputEvent>& out);

  bool subscribed_ = false;
  bool holding_ = false;
  int endsSeen_ = 0;  // "EndGame" publications not yet answered with a restart
};

}  // namespace app
