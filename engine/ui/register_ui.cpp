/*
 * Registers the texture and font asset kinds, then ties each UI component type to a string name in
 * the global registry.
 */
#include "engine/ui/register_ui.h"

#include "engine/render/texture.h"
#include "engine/serial/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/confetti_rain.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine {

void RegisterUiComponents() {
  RegisterTextureKind();
  RegisterFontKind();
  ComponentRegistry& registry = ComponentRegistry::Global();
  // The names are separate strings, so renaming a class does not change its registered name.
  registry.Register<RectTransform>("RectTransform");
  registry.Register<Canvas>("Canvas");
  registry.Register<CanvasScaler>("CanvasScaler");
  registry.Register<GraphicRaycaster>("GraphicRaycaster");
  registry.Register<Image>("Image");
  registry.Register<Text>("Text");
  registry.Register<Button>("Button");
  registry.Register<ConfettiRain>("ConfettiRain");
}

}  // namespace engine
