// dep.all in the binary form ("ABDB"): read, then resolve every dependency.
#include "fuzz/fuzz_support.h"
#include "game/bundles/asset_bundle_data_binary_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game::AssetBundleDataBinaryReader reader;
  game::MemoryStream stream(std::span<const uint8_t>(data, size));
  try {
    reader.Read(stream);
    reader.Analyze();
  } catch (const game::AssetBundleDataError&) {
  }
  for (const auto& [name, record] : reader.infoMap) (void)reader.GetAssetBundleInfo(name);
  return 0;
}
