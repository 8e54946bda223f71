// glTF meshes: binary (bytes starting with the "glTF" magic) or text, every mesh converted, as the
// game loads them and as the pack tool checks them. The seeds include quantized streams, meshopt-
// compressed views (with a fallback buffer) and an optional extension the reader passes over.
#include <cstring>

#include "engine/render/gltf_loader.h"
#include "engine/serial/asset.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  const std::string file = binary ? "meshes/fuzz.glb" : "meshes/fuzz.gltf";
  const std::span<const uint8_t> bytes(data, size);
  try {
    engine::CheckGltfFile(file, bytes, nullptr);
  } catch (const engine::LoadError&) {
  }
  try {
    for (const std::string& name : engine::GltfMeshNames(file, bytes, nullptr)) {
      const auto mesh = engine::LoadGltfMesh(file + "#" + name, bytes, nullptr);
      for (const auto& submesh : mesh->submeshes)
        for (uint32_t index : submesh)
          if (index >= mesh->positions.size()) __builtin_trap();
    }
  } catch (const engine::LoadError&) {
  }
  return 0;
}
