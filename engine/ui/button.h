#pragma once
// A button: a click (a press and a release on the same button) calls its listeners, in the order
// they were added, while it is interactable. While pressed it tints its target graphic (the
// graphic on its own object unless another is set).
#include <functional>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/scene/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_events.h"

namespace engine {

class ButtonClickedEvent {
 public:
  void AddListener(std::function<void()> listener);
  void RemoveAllListeners() { listeners_.clear(); }
  size_t GetListenerCount() const { return listeners_.size(); }
  // Calls the listeners there were when it began; one added meanwhile waits for the next click.
  void Invoke() const;

 private:
  std::vector<std::function<void()>> listeners_;
};

class Button final : public Component,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler {
 public:
  bool interactable = true;
  Handle<Graphic> targetGraphic;
  glm::vec4 normalColor{1.0f};
  glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  ButtonClickedEvent onClick;

  void SetInteractable(bool on);

  void OnPointerDown(const PointerEventData& eventData) override;
  void OnPointerUp(const PointerEventData& eventData) override;
  void OnPointerClick(const PointerEventData& eventData) override;

  static void Describe(TypeBuilder<Button>& t);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Tint(const glm::vec4& colour);
};

}  // namespace engine
