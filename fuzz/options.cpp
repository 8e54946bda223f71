// The game's command line: the bytes split at NUL into arguments.
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Stands in the program name's place, so the input's first argument becomes argv[1].
  std::vector<std::string> args{"kestrum"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      // Empty arguments are kept between NULs: "a", NUL, NUL, "b" gives "a", "" and "b".
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, as a later push_back could move the strings and
  // leave them dangling.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  app::Options options;
  std::string error;
  (void)app::ParseOptions(static_cast<int>(args.size()), argv.data(), options, error);
  return 0;
}
