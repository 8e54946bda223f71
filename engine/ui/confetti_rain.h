#pragma once
// Confetti falling over a rectangle of the screen: small pieces in `colors` that drop from above
// its top edge, sway and flutter (their width turns as they spin), and are gone below its
// bottom edge `duration` seconds after the graphic was enabled. Placed first among its siblings
// it falls behind them. Takes no pointer hits; its pieces are fixed when it is made, so a
// falling rain allocates nothing.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/ui/graphic.h"

namespace engine {

class ConfettiRain final : public Graphic {
 public:
  static constexpr int kPieces = 48;
  float duration = 3.0f;      // seconds from enabled to the last piece leaving the rectangle
  float pieceSize = 18.0f;    // pixels (pointer units) of the largest piece
  std::vector<glm::vec4> colors{{0.95f, 0.25f, 0.35f, 1.0f}, {1.0f, 0.8f, 0.15f, 1.0f},
                                {0.25f, 0.7f, 0.95f, 1.0f}, {0.35f, 0.85f, 0.4f, 1.0f},
                                {0.85f, 0.45f, 0.95f, 1.0f}};

  ConfettiRain() { raycastTarget = false; }

  void Populate(std::vector<UiQuad>& out, uint64_t frame) override;
  void Restart() { elapsed_ = 0.0f; }
  float elapsed() const { return elapsed_; }
  bool falling() const { return elapsed_ < duration; }

  static void Describe(TypeBuilder<ConfettiRain>& t) {
    DescribeGraphic(t);
    t.Field("duration", &ConfettiRain::duration)
        .Field("pieceSize", &ConfettiRain::pieceSize)
        .Field("colors", &ConfettiRain::colors);
  }

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  struct Piece {
    float x = 0, start = 0, fall = 1, sway = 0, spin = 0, phase = 0, size = 1;
    uint8_t color = 0;
  };
  std::array<Piece, kPieces> pieces_{};
  float elapsed_ = 1e9f;  // not falling until enabled
};

}  // namespace engine
