// The UI's share of a frame with the three game pages (as shipped) under the page layers: layout,
// the pointer's hit test and every quad the renderer would get. Time per frame and heap
// allocations per steady frame (target: 0 allocations, well under 100 us).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "engine/log/alloc_counter.h"
#include "engine/render/texture.h"
#include "engine/serial/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "game/ui/tt_ui_root.h"
#include "game/ui/ui_components.h"
#include "tools/pack/bake.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(std::string(KESTRUM_SOURCE_DIR) + "/assets/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page bundles' shared assets, by the names the templates use.
class PageAssets final : public engine::AssetSource {
 public:
  std::shared_ptr<engine::Asset> LoadAsset(std::string_view path, std::type_index) override {
    if (path == "font") return font;
    if (path == "round") return round;
    return nullptr;
  }
  // Baked the way kestrum-pack bakes them for the pages.
  std::shared_ptr<engine::Font> font = engine::Font::FromBaked(
      "font", pack::BakeFont("font", ReadFile("ui/fonts/DejaVuSans-Bold.ttf"), Usage(), nullptr).value().bytes);
  std::shared_ptr<engine::Texture> round = engine::Texture::FromBaked(
      "round", pack::BakeImage("round", ReadFile("ui/sprites/round.png"), nullptr).value());

 private:
  static pack::TextUsage Usage() {
    pack::TextUsage usage;
    usage.fontSizes = {30, 34, 54, 76, 104, 112};
    return usage;
  }
};

void BM_UiFrameWithTheGamePages(benchmark::State& state) {
  game::RegisterUIComponents();
  engine::Runtime rt;
  engine::SceneObject* canvas = rt.CreateObject("Canvas");
  canvas->AddComponent<engine::RectTransform>();
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::CanvasScaler>();
  canvas->AddComponent<engine::GraphicRaycaster>();
  game::TTUIRoot* root = game::TTUIRoot::Instance();
  PageAssets assets;
  for (const char* page : {"UIMainView", "UIBattleView", "UIClearingView"}) {
    const std::vector<uint8_t> bytes = ReadFile(std::string("ui/pages/") + page + ".prefab.json");
    auto tmpl = engine::Template::Parse(bytes, page, &assets);
    engine::Instantiate(*tmpl, root->LayerFor(game::UIType::Normal));
  }
  engine::UiSystem& ui = rt.Service<engine::UiSystem>();
  std::vector<engine::UiQuad> quads;
  for (int i = 0; i < 3; ++i) {  // warm up: atlases, vector capacities
    ui.UpdateLayout();
    quads.clear();
    ui.Populate(quads);
  }
  const uint64_t before = alloc_counter::Allocations();
  int64_t frames = 0;
  for (auto _ : state) {
    ui.UpdateLayout();
    benchmark::DoNotOptimize(ui.Raycast({360, 940}));
    quads.clear();
    ui.Populate(quads);
    ++frames;
  }
  const uint64_t allocations = alloc_counter::Allocations() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_UiFrameWithTheGamePages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
