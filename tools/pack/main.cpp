// kestrum-pack --assets DIR --out PACKAGE [--folder] [--binary-dep]
#include <cstdio>
#include <string_view>

#include "tools/pack/pack.h"
#include "tools/pack/tables_step.h"

int main(int argc, char** argv) {
  pack::PackOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--assets" || arg == "--out") && i + 1 < argc) {
      (arg == "--assets" ? options.assets : options.out) = argv[++i];
    } else if (arg == "--folder") {
      options.folder = true;
    } else if (arg == "--binary-dep") {
      options.binaryDep = true;
    } else {
      std::fprintf(stderr, "kestrum-pack: unknown option '%s'\nusage: kestrum-pack --assets DIR --out PACKAGE [--folder] [--binary-dep]\n",
                   argv[i]);
      return 2;
    }
  }
  if (options.assets.empty() || options.out.empty()) {
    std::fprintf(stderr, "usage: kestrum-pack --assets DIR --out PACKAGE [--folder] [--binary-dep]\n");
    return 2;
  }
  pack::AddTablesStep();
  return pack::Run(options);
}
