#pragma once
// Meshes from glTF 2.0 files: ".glb" (binary) or ".gltf" (text, with embedded buffers or buffers
// next to it in the package). "meshes/apple.glb#slice0" names one mesh of a file; a path without
// '#' takes the file's first mesh. Each triangle primitive becomes a submesh; primitives that
// share their vertex accessors share the vertices. Images are not decoded: materials come from
// the engine's own material assets.
//
// Besides floats, vertex streams may come in the integer forms of KHR_mesh_quantization (a mesh
// with integer positions is read as the file's node places it, which undoes the quantization) and
// buffer views compressed by EXT_meshopt_compression; every other extension a file requires is
// refused by name, and an optional one the reader does not know is passed over with a warning.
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

// Reads every mesh of a file as the game will (the pack tool's check). Throws LoadError; returns
// the warnings (optional extensions passed over).
std::vector<std::string> CheckGltfFile(std::string_view file, std::span<const uint8_t> bytes,
                                       Package* package = nullptr);

// "FILE: ignores the glTF extension 'NAME', which the game does not read" (the names listed).
std::string IgnoredExtensionsMessage(std::string_view file, const std::vector<std::string>& names);

// Registers the mesh asset kind (paths as given, ".glb" or ".gltf", '#' selecting a mesh).
void RegisterMeshKind();

}  // namespace engine
