// kestrum-soundgen: writes every sound of the catalogue as NAME.wav into assets/resources/sounds/
// (or --out DIR), a squish for each kind of the fruit table (--fruit FILE, default the game's).
// The same bytes come out on every run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/fruit/fruit_table.h"
#include "tools/soundgen/catalogue.h"

int main(int argc, char** argv) {
  std::filesystem::path out = "assets/resources/sounds";
  std::filesystem::path fruit = fruit_table::kDefaultPath;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--fruit" && i + 1 < argc) {
      fruit = argv[++i];
    } else {
      std::fprintf(stderr, "usage: kestrum-soundgen [--out DIR] [--fruit FruitValue.json]\n");
      return 2;
    }
  }
  std::vector<soundgen::SoundSpec> catalogue;
  try {
    catalogue = soundgen::Catalogue(fruit);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrum-soundgen: %s\n", e.what());
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  size_t total = 0;
  for (const soundgen::SoundSpec& spec : catalogue) {
    const auto bytes = soundgen::RenderWav(spec);
    const auto path = out / (std::string(spec.name) + ".wav");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::fprintf(stderr, "kestrum-soundgen: cannot write '%s'\n", path.string().c_str());
      return 1;
    }
    total += bytes.size();
    std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
  }
  std::printf("%zu sounds, %zu bytes\n", catalogue.size(), total);
  return 0;
}
