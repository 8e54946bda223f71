// Zip packages: open, list, read every entry (bounded by what its compressed bytes can give).
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::ScratchDir() / "fuzz.zip";
  fuzz::WriteFile(file, data, size);
  std::string error;
  auto package = engine::Package::Open(file.string(), &error);
  if (!package) return 0;
  int read = 0;
  for (const std::string& entry : package->List("")) {
    if (++read > 32) break;
    (void)package->Exists(entry);
    (void)package->Read(entry, &error);
  }
  (void)package->Read("assets/AssetBundles/dep.all", &error);
  return 0;
}
