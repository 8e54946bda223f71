#pragma once
// Easing curves: progress t in [0, 1] to eased progress (0 at 0, 1 at 1; OutBack overshoots between).
#include <cstdint>

namespace engine {

enum class Ease : uint8_t { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, OutBack };

// The curve a move gets when none is chosen: fast start, gentle arrival.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

float Evaluate(Ease ease, float t);

}  // namespace engine
