// The baked font form: read; a font the reader takes must write back to the same bytes' meaning.
#include "engine/ui/baked_font.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto font = engine::ReadBakedFont(std::span<const uint8_t>(data, size), &error);
  if (!font) return 0;
  const std::vector<uint8_t> again = engine::WriteBakedFont(*font);  // throws on a rule the reader missed
  const auto reread = engine::ReadBakedFont(again, &error);
  if (!reread || reread->codepoints != font->codepoints || reread->atlases.size() != font->atlases.size())
    __builtin_trap();
  return 0;
}
