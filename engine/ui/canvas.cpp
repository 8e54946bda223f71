/*
 * Registers enabled canvases with the UI system, tells root canvases from nested ones by walking
 * up the parents, and computes a layout's screen scale.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/runtime.h"
#include "engine/ui/ui_system.h"

namespace engine {

bool Canvas::isRootCanvas() const {
  for (const Transform* t = transform().parent(); t; t = t->parent()) {
    const SceneObject& o = t->gameObject();
    if (!o.activeInHierarchy()) continue;
    if (const Canvas* c = o.GetComponent<Canvas>(); c && c->enabled()) return false;
  }
  return true;
}

void Canvas::OnEnable() {
  Runtime::Current().Service<UiSystem>().AddCanvas(*this);
}

void Canvas::OnDisable() {
  // The service can be absent here; then there is nothing to unregister from.
  if (UiSystem* ui = Runtime::Current().FindService<UiSystem>()) ui->RemoveCanvas(*this);
}

float CanvasScaler::ScaleFor(glm::vec2 screen) const {
  // Rules out zero divisors and logarithms of zero or negative ratios below.
  if (screen.x <= 0.0f || screen.y <= 0.0f || referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f)
    return 1.0f;
  const bool turned = (screen.x > screen.y) != (referenceResolution.x > referenceResolution.y);
  if (shorterSideWhenTurned && turned)
    return std::min(screen.x, screen.y) / std::min(referenceResolution.x, referenceResolution.y);
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  const float logWidth = std::log2(screen.x / referenceResolution.x);
  const float logHeight = std::log2(screen.y / referenceResolution.y);
  // A doubled width and a halved height give logs 1 and -1; match 0.5 blends them to 0, a scale of
  // 1.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

}  // namespace engine
