// prefs.json as found in the data folder: read, then one write.
#include "engine/prefs/prefs.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const auto dir = fuzz::ScratchDir() / "prefs";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  fuzz::WriteFile(dir / "prefs.json", data, size);
  engine::Prefs prefs(dir.string());
  const int level = prefs.GetInt("CurLevel", 1);
  (void)prefs.HasKey("LevelScore");
  (void)prefs.SetInt("CurLevel", level + (level < 1000000 ? 1 : 0));
  return 0;
}
