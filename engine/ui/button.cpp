/*
 * Turns pointer events into tints of a graphic and calls to click listeners. The colour follows
 * interactable and the press, while a click reaches onClick only if the button is interactable,
 * active and enabled.
 */
#include "engine/ui/button.h"

#include "engine/scene/scene_object.h"

namespace engine {

void ButtonClickedEvent::AddListener(std::function<void()> listener) {
  if (listener) listeners_.push_back(std::move(listener));
}

void ButtonClickedEvent::Invoke() const {
  // Loops over a copy, so a listener may add others during the call; those are first called by the
  // next Invoke().
  const std::vector<std::function<void()>> listeners = listeners_;
  for (const auto& listener : listeners) listener();
}

void Button::Awake() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Button::OnEnable() {
  Tint(interactable ? normalColor : disabledColor);
}

void Button::OnDisable() {
  Tint(glm::vec4(1.0f));
}

void Button::SetInteractable(bool on) {
  interactable = on;
  Tint(interactable ? normalColor : disabledColor);
}

void Button::Tint(const glm::vec4& colour) {
  if (Graphic* g = targetGraphic.Get()) g->tint = colour;
}

void Button::OnPointerDown(const PointerEventData&) {
  if (interactable) Tint(pressedColor);
}

void Button::OnPointerUp(const PointerEventData&) {
  // Chosen afresh, so a button made non-interactable while held down ends in its disabled colour.
  Tint(interactable ? normalColor : disabledColor);
}

void Button::OnPointerClick(const PointerEventData&) {
  if (interactable && isActiveAndEnabled()) onClick.Invoke();
}

void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("interactable", &Button::interactable)
      .Field("targetGraphic", &Button::targetGraphic)
      .Field("normalColor", &Button::normalColor)
      .Field("pressedColor", &Button::pressedColor)
      .Field("disabledColor", &Button::disabledColor);
}

}  // namespace engine
