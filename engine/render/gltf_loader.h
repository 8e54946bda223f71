#pragma once
// Meshes from glTF 2.0 files: ".glb" (binary) or ".gltf" (text, with embedded buffers or buffers
// next to it in the package). "meshes/apple.glb#slice0" names one mesh of a file; a path without
// '#' takes the file's first mesh. Each triangle primitive becomes a submesh; primitives that
// share their vertex accessors share the vertices. Images are not decoded: materials come from
// the engine's own material assets.
//
// Every count, offset and index is checked against the data before use: a bad or truncated file
// is refused with a LoadError naming the file and what is wrong.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/mesh.h"

namespace engine {

class Package;

// `entry` is the file's path inside the package, optionally followed by "#mesh name";
// `package` (may be null) serves the external buffers of a ".gltf" file.
std::shared_ptr<Mesh> LoadGltfMesh(std::string_view entry, std::span<const uint8_t> bytes,
                                   Package* package = nullptr);

// The names of the meshes of a file, in file order. Throws LoadError.
std::vector<std::string> GltfMeshNames(std::string_view file, std::span<const uint8_t> bytes,
                                       Package* package = nullptr);

// Registers the mesh asset kind (paths as given, ".glb" or ".gltf", '#' selecting a mesh).
void RegisterMeshKind();

}  // namespace engine
