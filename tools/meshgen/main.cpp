// kestrum-meshgen [--out DIR] [--fruit FILE]: writes the game's generated meshes as glTF binaries
// into DIR (default assets/resources/meshes), one fruit for each kind of the fruit table (default
// the game's), and prints what each file holds.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/fruit/fruit_table.h"
#include "tools/meshgen/catalogue.h"

// Exits with 0 when the loop over the catalogue runs to its end, 1 when a failed write or an
// exception stops it, and 2 for bad arguments. A run that stops part way leaves the files it has
// already written in place.
int main(int argc, char** argv) {
  std::filesystem::path out = "assets/resources/meshes";
  std::filesystem::path fruit = fruit_table::kDefaultPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option counts only when a value follows it, so a lone "--out" at the end falls through to
    // the usage message. The value is taken as it stands, and an option given twice keeps the
    // later one.
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--fruit" && i + 1 < argc) {
      fruit = argv[++i];
    } else {
      std::fprintf(stderr, "usage: kestrum-meshgen [--out DIR] [--fruit FruitValue.json]\n");
      return 2;
    }
  }
  try {
    std::filesystem::create_directories(out);
    for (const meshgen::MeshFile& file : meshgen::Catalogue(fruit)) {
      const std::vector<uint8_t> bytes = meshgen::WriteGlb(file.meshes, file.materials);
      const std::filesystem::path path = out / file.file;
      // Binary mode keeps newline bytes in the data from being translated on platforms that do so;
      // trunc drops whatever a longer earlier file held.
      std::ofstream stream(path, std::ios::binary | std::ios::trunc);
      stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      if (!stream) {
        std::fprintf(stderr, "kestrum-meshgen: cannot write %s\n", path.string().c_str());
        return 1;
      }
      std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
      for (const meshgen::PlacedMesh& m : file.meshes) {
        const engine::Bounds& b = m.mesh.bounds;
        std::printf("  #%-8s at z %+.3f  size %.3f x %.3f x %.3f  %zu vertices\n", m.mesh.name.c_str(),
                    m.offset.z, b.size().x, b.size().y, b.size().z, m.mesh.vertexCount());
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrum-meshgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
