#include "engine/ui/confetti_rain.h"

#include <algorithm>
#include <cmath>

#include "engine/time/time.h"
#include "engine/ui/rect_transform.h"

namespace engine {

void ConfettiRain::Awake() {
  // The same rain every time: a small generator of its own, seeded once.
  uint32_t r = 0x9e3779b9u;
  auto next = [&r] {
    r ^= r << 13;
    r ^= r >> 17;
    r ^= r << 5;
    return float(r & 0xffffffu) / float(0xffffff);
  };
  for (int i = 0; i < kPieces; ++i) {
    Piece& p = pieces_[size_t(i)];
    p.x = next();
    p.start = next() * 0.45f;        // share of the duration before it appears
    p.fall = 0.45f + 0.3f * next();  // share of the duration it takes to cross
    p.sway = 0.02f + 0.04f * next();
    p.spin = 4.0f + 8.0f * next();
    p.phase = 6.2831853f * next();
    p.size = 0.55f + 0.45f * next();
    p.color = uint8_t(i);
  }
}

void ConfettiRain::OnEnable() {
  Restart();
}

void ConfettiRain::Update() {
  if (elapsed_ < duration) elapsed_ += Time::unscaledDeltaTime();
}

void ConfettiRain::Populate(std::vector<UiQuad>& out, uint64_t) {
  const RectTransform* rt = rectTransform();
  if (!rt || !rt->laidOut() || colors.empty() || !(duration > 0.0f) || elapsed_ >= duration) return;
  const UiRect& r = rt->screenRect();
  const glm::vec2 size = r.size();
  if (size.x <= 0.0f || size.y <= 0.0f) return;
  const float t = elapsed_ / duration;
  const glm::vec4 tint = drawColor();
  for (const Piece& p : pieces_) {
    const float k = (t - p.start) / p.fall;  // 0 at the top edge, 1 below the bottom
    if (k <= 0.0f || k >= 1.0f) continue;
    const float s = pieceSize * p.size;
    const float cx = r.min.x + size.x * (p.x + p.sway * std::sin(elapsed_ * 2.5f + p.phase));
    const float cy = r.min.y - s + (size.y + 2.0f * s) * k;
    // Spinning: its width runs between a sliver and full as it turns.
    const float w = s * (0.2f + 0.8f * std::abs(std::cos(elapsed_ * p.spin + p.phase)));
    const float h = s * 0.6f;
    const glm::vec4 c = colors[p.color % colors.size()] * tint;
    out.push_back(UiQuad{{cx - w * 0.5f, cy - h * 0.5f}, {cx + w * 0.5f, cy + h * 0.5f}, {0, 0}, {1, 1}, c, nullptr});
  }
}

}  // namespace engine
