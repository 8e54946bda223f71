#pragma once
// Meshes stored EXT_meshopt_compression-compressed: every vertex and index buffer view of a glTF
// binary re-encoded with meshoptimizer's codecs, which are lossless, so the game reads the very
// floats and indices the source holds. Their output is made to be squeezed further by deflate,
// which the package applies; whether the result is smaller is the caller's question.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pack {

// The file re-written, or nothing with the reason in `why` when it is not one this rewrites (not
// a single-buffer glTF binary, already using an extension on its buffers, sparse accessors, ...).
std::optional<std::vector<uint8_t>> MeshoptCompressGlb(std::span<const uint8_t> glb, std::string* why = nullptr);

// The bytes deflate makes of `bytes` (zlib's default level), to compare stored sizes.
size_t DeflatedSize(std::span<const uint8_t> bytes);

}  // namespace pack
