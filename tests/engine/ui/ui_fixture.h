/*
 * Builds the small UI scenes and the baked font that the UI tests work on. A test creates a
 * Runtime, may set the screen size, makes a canvas and hangs rectangles or images under it; the
 * objects belong to the runtime's scene, and the helpers return plain pointers into it. Nothing
 * here runs layout, so a test must call UpdateLayout before it reads screen rectangles. LoadFont
 * reads the font file from the source tree and bakes it in memory, so no packed content is needed.
 */
#pragma once
// A root canvas (scaled to a 720x1280 reference like the game's) and helpers to hang elements under it.
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register_ui.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "tools/pack/bake.h"

namespace ui_test {

// Passing false for raycaster leaves out the GraphicRaycaster and makes a canvas that only draws.
inline engine::SceneObject* MakeCanvas(engine::Runtime& rt, int sortingOrder = 0, bool raycaster = true,
                                       const char* name = "Canvas") {
  engine::SceneObject* o = rt.CreateObject(name);
  o->layer = 5;
  o->AddComponent<engine::RectTransform>();
  o->AddComponent<engine::Canvas>()->sortingOrder = sortingOrder;
  o->AddComponent<engine::CanvasScaler>();
  if (raycaster) o->AddComponent<engine::GraphicRaycaster>();
  return o;
}

// An element under `parent` with anchors, pivot, anchored position and size delta.
inline engine::RectTransform* MakeRect(engine::Runtime& rt, engine::SceneObject* parent, glm::vec2 anchorMin,
                                       glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position,
                                       glm::vec2 size, const char* name = "Element") {
  engine::SceneObject* o = rt.CreateObject(name);
  // The false means that world placement is not kept, so the new object takes its place relative
  // to the parent.
  o->transform().SetParent(&parent->transform(), false);
  auto* r = o->AddComponent<engine::RectTransform>();
  r->anchorMin = anchorMin;
  r->anchorMax = anchorMax;
  r->pivot = pivot;
  r->sizeDelta = size;
  // The position is set through a method after the anchors, pivot and size, as it is relative to
  // them.
  r->SetAnchoredPosition(position);
  return r;
}

// The centre is an offset from the parent's middle, with y upwards, because anchors and pivot are
// all at one half.
inline engine::Image* MakeImage(engine::Runtime& rt, engine::SceneObject* parent, glm::vec2 center,
                                glm::vec2 size, const char* name = "Image") {
  engine::RectTransform* r =
      MakeRect(rt, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, center, size, name);
  return r->gameObject().AddComponent<engine::Image>();
}

inline void SetScreen(engine::Runtime& rt, glm::vec2 size) {
  rt.input().screenSize = size;
}

// A file that cannot be opened gives an empty vector instead of an error; BakeFont then refuses
// the empty bytes.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The build has to define KESTRUM_SOURCE_DIR, so the tests find the font from any working
// directory.
inline std::string FontPath() {
  return std::string(KESTRUM_SOURCE_DIR) + "/assets/ui/fonts/DejaVuSans-Bold.ttf";
}

// The game's font, baked the way kestrum-pack bakes it for content drawing text at `fontSizes`.
inline std::shared_ptr<engine::Font> LoadFont(std::vector<int> fontSizes = {14, 40}) {
  // No characters are listed here, so the font holds just what the bake adds by itself, such as
  // printable ASCII.
  pack::TextUsage usage;
  usage.fontSizes = std::move(fontSizes);
  std::string error;
  auto baked = pack::BakeFont("DejaVuSans-Bold.ttf", ReadFile(FontPath()), usage, &error);
  // Throwing ends the test with the bake's own message instead of going on without a font.
  if (!baked) throw std::runtime_error(error);
  return engine::Font::FromBaked("DejaVuSans-Bold.ttf", baked->bytes);
}

}  // namespace ui_test
