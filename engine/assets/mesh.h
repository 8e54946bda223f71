#pragma once
// The engine's mesh: vertex streams, submeshes (one index list per material) and bounds.
// Meshes load from glTF files or are made at run time (a slicer's hulls).
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/serial/asset.h"

namespace engine {

struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 extents{0.0f};  // half the size on each axis
  glm::vec3 min() const { return center - extents; }
  glm::vec3 max() const { return center + extents; }
  glm::vec3 size() const { return extents * 2.0f; }
};

class Mesh final : public Asset {
 public:
  std::string name;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;   // empty or one per position
  std::vector<glm::vec2> uvs;       // empty or one per position
  std::vector<glm::vec4> colors;    // empty or one per position (vertex colours)
  std::vector<std::vector<uint32_t>> submeshes;  // triangle lists indexing the streams
  Bounds bounds;
  uint64_t version = 0;  // advanced by every change, so GPU copies know when to upload again

  size_t vertexCount() const { return positions.size(); }
  size_t triangleCount() const;
  void RecalculateBounds();
  void RecalculateNormals();  // flat-ish: averages face normals per shared vertex
  void MarkChanged() { ++version; }
};

}  // namespace engine
