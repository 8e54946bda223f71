// Scenes: read from a package, checked, then built; prefab instances find one template.
#include "game/register_all.h"
#include "engine/assets/resources.h"
#include "engine/scene/runtime.h"
#include "fuzz/fuzz_support.h"

namespace {
// A small fixed prefab, P with a tagged child C, for fuzzed scenes to instance; only the scene's
// bytes come from the fuzzer.
const char kPrefab[] = R"({"name": "P", "children": [{"name": "C", "tag": "Player"}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  game::RegisterAll();
  engine::Runtime rt;
  auto package = std::make_unique<fuzz::MemoryPackage>();
  package->files["scenes/main.scene.json"] = fuzz::Bytes(data, size);
  package->files["resources/Prefab/P.prefab.json"] = std::vector<uint8_t>(kPrefab, kPrefab + sizeof kPrefab - 1);
  engine::Resources resources(std::move(package));
  try {
    resources.LoadScene("main");
  } catch (const engine::LoadError&) {
    return 0;
  }
  // Reached only when the scene loaded, so one frame runs over the objects it built.
  rt.RunFrame();
  return 0;
}
