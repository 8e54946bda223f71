// Templates: parse and check, then instantiate what passed (building trusts the check).
#include "game/register_all.h"
#include "engine/scene/runtime.h"
#include "engine/serial/template.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  game::RegisterAll();
  engine::Runtime rt;
  // Answers every asset lookup with null, so parsing depends on the input bytes alone.
  fuzz::NoAssets none;
  std::shared_ptr<engine::Template> t;
  try {
    t = engine::Template::Parse(std::span<const uint8_t>(data, size), "fuzz.prefab.json", &none);
  } catch (const engine::LoadError&) {
    return 0;
  }
  // The second call copies the object just built, which covers instantiating from a live object as
  // well as from a template.
  if (engine::SceneObject* o = engine::Instantiate(*t)) (void)engine::Instantiate(*o);
  rt.RunFrame();
  return 0;
}
