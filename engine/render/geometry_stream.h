#pragma once
// Vertices built on the CPU each frame and streamed to the GPU in one upload: merged meshes in
// world space, particle quads facing the camera and trail ribbons. Buffers keep their capacity
// from frame to frame, so a steady frame allocates nothing.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/assets/mesh.h"

namespace engine {

struct StreamVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec2 uv{0.0f};
  uint32_t color = 0xffffffffu;  // RGBA8, red in the lowest byte
};
static_assert(sizeof(StreamVertex) == 36);

uint32_t PackColor(const glm::vec4& c);

struct IndexRange {
  uint32_t first = 0;  // into indices()
  uint32_t count = 0;
};

class GeometryStream {
 public:
  void Clear();
  // Room for this much before a frame has to grow the buffers.
  void Reserve(size_t vertices, size_t indices);

  // The triangles of one submesh, moved to world space by `model` (normals by its inverse
  // transpose). Only the vertices the submesh uses are copied. Indices out of range are skipped
  // with their triangle.
  void AppendSubmesh(const Mesh& mesh, uint32_t submesh, const glm::mat4& model);
  // A square of side `size` around `center` in the plane of `right` and `up` (unit vectors
  // facing the camera), turned by `rotation` radians; uv spans the square from (0,0) to (1,1).
  void AppendBillboard(glm::vec3 center, float size, float rotation, const glm::vec4& color, glm::vec3 right,
                       glm::vec3 up);
  // A strip through `points` (head first), `widths[i]` wide at point i and turned to face
  // `cameraPosition`, coloured `colors[i]`; uv.y runs 0 to 1 across it. Fewer than two points draw nothing.
  void AppendRibbon(std::span<const glm::vec3> points, std::span<const float> widths,
                    std::span<const glm::vec4> colors, glm::vec3 cameraPosition);
  // A particle's trail: a strip through `points` (its tail first, its head last) facing
  // `cameraPosition`, `width` wide at the head and half that at the tail, in `color` whose alpha
  // falls to a quarter at the tail. AppendRibbon's strip without its per-point lists: a level
  // frame draws a hundred of these.
  void AppendTrail(std::span<const glm::vec3> points, float width, const glm::vec4& color,
                   glm::vec3 cameraPosition);

  // A quad from four corners in order, each with its colour; uv is the middle of the particle
  // shader's band (full strength), so the colours alone shape it.
  void AppendQuad(const glm::vec3 (&corners)[4], const glm::vec4 (&colors)[4]);

  // A rectangle of the screen overlay, in pixels (z is 0).
  void AppendScreenQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax,
                        const glm::vec4& color);

  // Marks the end of one draw's indices and returns its range (everything since the last mark).
  IndexRange EndRange();

  std::span<const StreamVertex> vertices() const { return {vertices_.data(), vertexCount_}; }
  std::span<const uint32_t> indices() const { return {indices_.data(), indexCount_}; }
  size_t triangleCount() const { return indexCount_ / 3; }

 private:
  std::vector<StreamVertex> vertices_;  // the room; the first vertexCount_ are this frame's
  std::vector<uint32_t> indices_;
  size_t vertexCount_ = 0, indexCount_ = 0;
  std::vector<int32_t> remap_;  // mesh vertex -> stream vertex while one submesh is copied; -1 otherwise
  std::vector<uint32_t> used_;  // the mesh vertices one submesh uses, in first-use order
  uint32_t rangeStart_ = 0;

  // Room for `vertices` and `indices` more at the ends, written in place: one size check for a
  // whole shape instead of one a vertex.
  StreamVertex* Grow(size_t vertices, size_t indices, uint32_t*& indicesOut);
};

}  // namespace engine
