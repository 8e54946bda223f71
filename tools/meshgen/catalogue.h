#pragma once
// The game's meshes: which files exist under "meshes/", what each holds, and how to make them.
#include <string>
#include <vector>

#include "tools/meshgen/gltf_writer.h"

namespace meshgen {

struct MeshFile {
  std::string file;  // "apple.glb"
  std::vector<PlacedMesh> meshes;
  std::vector<std::string> materials;  // one per submesh slot
};

std::vector<MeshFile> Catalogue();

}  // namespace meshgen
