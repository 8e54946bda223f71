#pragma once
// The game's meshes: which files exist under "meshes/", what each holds, and how to make them.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/meshgen/gltf_writer.h"

namespace meshgen {

struct MeshFile {
  std::string file;  // "apple.glb"
  std::vector<PlacedMesh> meshes;
  std::vector<std::string> materials;  // one per submesh slot
};

// Every mesh: one per kind of the fruit table at `fruitTable` ("<Model>.glb"), then the knives,
// obstacles, gate and track. Throws std::runtime_error when the table cannot be read.
std::vector<MeshFile> Catalogue(const std::filesystem::path& fruitTable);

}  // namespace meshgen
