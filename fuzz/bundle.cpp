// The bundle container: parse, list, and load every asset as its stored kind says.
#include "game/register_all.h"
#include "engine/bundles/asset_bundle.h"
#include "engine/scene/runtime.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  game::RegisterAll();
  engine::Runtime rt;
  std::string error;
  auto bundle = engine::AssetBundle::Parse(fuzz::Bytes(data, size), &error);
  if (!bundle) return 0;
  for (const std::string& name : bundle->GetAllAssetNames()) {
    (void)bundle->EntryBytes(name);
    (void)bundle->LoadAsset(name);
  }
  bundle->Unload();
  return 0;
}
