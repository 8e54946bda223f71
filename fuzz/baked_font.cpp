// The baked font form: read; every atlas inflated, as drawing would; a font the reader takes and
// whose atlases all inflate must write back to the same bytes' meaning.
#include "engine/ui/baked_font.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto font = engine::ReadBakedFont(std::span<const uint8_t>(data, size), &error);
  if (!font) return 0;
  bool sound = true;
  std::vector<uint8_t> coverage;
  for (const engine::BakedAtlas& a : font->atlases) {
    if (!engine::InflateBakedCoverage(a, coverage, &error)) {
      if (error.empty() || !coverage.empty()) __builtin_trap();  // a refusal says why and keeps nothing
      sound = false;
    } else if (coverage.size() != size_t{a.width} * a.height) {
      __builtin_trap();
    }
  }
  if (!sound) return 0;
  const std::vector<uint8_t> again = engine::WriteBakedFont(*font);  // throws on a rule the reader missed
  const auto reread = engine::ReadBakedFont(again, &error);
  if (!reread || reread->codepoints != font->codepoints || reread->atlases.size() != font->atlases.size())
    __builtin_trap();
  return 0;
}
