#pragma once

namespace engine {

// Registers RectTransform, Canvas, CanvasScaler, GraphicRaycaster, Image, Text and Button with the
// component registry, and the font and texture asset kinds. Idempotent.
void RegisterUiComponents();

}  // namespace engine
