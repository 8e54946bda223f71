/*
 * Builds the list of mesh files in memory and writes nothing itself. Fruit files come first, in
 * the table's row order, each holding one placed mesh per slice; the fixed props follow with a
 * single mesh each.
 */
#include "tools/meshgen/catalogue.h"

#include "tools/meshgen/fruit.h"
#include "tools/meshgen/props.h"

namespace meshgen {

std::vector<MeshFile> Catalogue(const std::filesystem::path& fruitTable) {
  std::vector<MeshFile> files;
  for (const FruitShape& fruit : GameFruit(fruit_table::Read(fruitTable))) {
    // The names follow FruitSlice's submeshes: skin is 0, the cut faces are 1.
    MeshFile f{fruit.name + ".glb", {}, {"skin", "flesh"}};
    // A slice is modelled around its own middle, so the offset puts it back: length 1.2 in 5
    // slices gives -0.48 for the first.
    for (int k = 0; k < fruit.slices; ++k)
      f.meshes.push_back({FruitSlice(fruit, k), {0.0f, 0.0f, fruit.SliceCentre(k)}});
    files.push_back(std::move(f));
  }
  files.push_back({"knife_1.glb", {{Cleaver(), {}}}, {"blade", "handle"}});
  files.push_back({"knife_2.glb", {{ChefKnife(), {}}}, {"blade", "handle"}});
  files.push_back({"knife_3.glb", {{Santoku(), {}}}, {"blade", "handle"}});
  files.push_back({"knife_4.glb", {{Katana(), {}}}, {"blade", "handle"}});
  files.push_back({"knife_5.glb", {{Hatchet(), {}}}, {"blade", "handle"}});
  files.push_back({"knife_6.glb", {{GoldenCleaver(), {}}}, {"blade", "handle"}});
  files.push_back({"board.glb", {{Board(), {}}}, {"wood"}});
  files.push_back({"iron.glb", {{IronPlate(), {}}}, {"metal"}});
  files.push_back({"finish.glb", {{FinishGate(), {}}}, {"posts", "banner"}});
  files.push_back({"track.glb", {{Track(), {}}}, {"belt", "rails"}});
  files.push_back({"kitchen.glb", {{Kitchen(), {}}}, {"counter", "far_counter", "wall"}});
  return files;
}

}  // namespace meshgen
