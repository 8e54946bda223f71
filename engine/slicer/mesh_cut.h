#pragma once
// Cuts a mesh in two by a plane. Triangles that cross the plane are split, their vertex attributes
// (normals, UVs, colours) interpolated along the crossed edges; the opening each part gets in the
// plane is closed by a cap, a submesh of its own after the mesh's submeshes, so a closed mesh gives
// two closed parts. All of it happens in the mesh's own space.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/assets/mesh.h"
#include "engine/slicer/cap_tessellator.h"
#include "engine/slicer/flat_map.h"

namespace engine {

struct CutPlane {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};  // any length but zero; the upper part lies where it points
};

struct MeshCut {
  std::shared_ptr<Mesh> upper;  // submeshes of the source, then the cap (facing against the normal)
  std::shared_ptr<Mesh> lower;  // likewise, its cap facing along the normal
  uint32_t upperCapLoops = 0;   // closed outlines the cap of each part fills (outer loops and holes)
  uint32_t lowerCapLoops = 0;
};

// Keeps its scratch space and tessellator between cuts, so repeated cuts allocate little beyond
// the two new meshes. One cutter per thread.
class MeshCutter {
 public:
  // None when the plane leaves every triangle on one side (touching the mesh is not cutting it),
  // when the mesh is empty, and, with a warning, when the mesh or the plane is broken (indices
  // past its vertices, a position or plane that is not finite) or when a cut face could not be
  // filled: a part is never handed back with a hole where its cap should be.
  std::optional<MeshCut> Cut(const Mesh& mesh, const CutPlane& plane);

 private:
  struct Side;
  using Edge = std::pair<uint32_t, uint32_t>;  // directed, between cap points
  struct Crossing {
    uint32_t upper, lower, point;  // the vertex made on a crossed edge, on each part, and its cap point
  };
  struct KeyHash {
    size_t operator()(uint64_t k) const;
  };
  struct PositionKey {
    uint32_t x, y, z;  // the bits of a position's coordinates
    bool operator==(const PositionKey&) const = default;
  };
  struct PositionKeyHash {
    size_t operator()(const PositionKey& k) const;
  };

  bool Measure(const Mesh& mesh, const CutPlane& plane, size_t& aboveOrOn, size_t& belowOrOn);
  bool CountTriangles(const Mesh& mesh, size_t& crossing);
  bool Split(Side& up, Side& down);
  uint32_t Welded(uint32_t v);
  uint32_t PointAt(glm::vec3 p);
  uint32_t PointOfVertex(uint32_t v);
  uint32_t CrossingPoint(uint32_t a, uint32_t b);
  const Crossing& CrossingOf(uint32_t a, uint32_t b, Side& up, Side& down);
  static void Outline(std::vector<Edge>& edges);
  uint32_t ChainLoops(const std::vector<Edge>& edges, float& widestGap);
  void MendChains(float& widestGap);
  bool Mirrored(const std::vector<Edge>& upper, const std::vector<Edge>& lower);
  bool FillCap(const std::vector<Edge>& edges, glm::vec3 normal, std::vector<uint32_t>& triangles,
               uint32_t& loops);
  void DropFlatTriangles(std::vector<uint32_t>& triangles);
  void EmitCap(Side& side, const std::vector<uint32_t>& triangles, glm::vec3 capNormal, bool flip);

  const Mesh* mesh_ = nullptr;
  CutPlane plane_;
  std::vector<float> distance_;                  // signed distance of each source vertex to the plane
  std::vector<int8_t> sign_;                     // -1 below, 0 on the plane (within tolerance), +1 above
  std::vector<uint32_t> band_;                   // vertices near enough the tolerance to need welding first
  std::vector<uint32_t> vertexPoint_;            // cap point of each welded vertex on the plane, or kNone
  std::vector<uint8_t> used_;                    // which parts take each source vertex
  std::vector<uint8_t> route_;                   // how each source triangle goes, in order
  std::vector<uint32_t> upperFrom_, lowerFrom_;  // each part's copy of a source vertex
  // The mesh's own duplicate vertices (a seam's copies, bit-identical or a few bits apart) are
  // one vertex to the cut: each maps to the first of its kind met, found by a grid of cubes.
  std::vector<uint32_t> welded_;  // the vertex standing for each vertex, or kNone until asked
  float weldDistance_ = 0.0f, cellSize_ = 0.0f;
  glm::vec3 low_{0.0f};
  FlatMap<uint64_t, uint32_t, KeyHash> cellFirst_;  // first standing vertex in each cube
  std::vector<uint32_t> cellNext_;                  // next standing vertex in the same cube, by vertex
  // Cap points: one per welded vertex on the plane and one per welded edge crossed, so distinct
  // crossings never merge however close; points at identical positions are still one.
  FlatMap<uint64_t, Crossing, KeyHash> crossings_;  // by the crossed source edge (lower index first)
  FlatMap<uint64_t, uint32_t, KeyHash> edgePoint_;  // cap point by the crossed welded edge
  FlatMap<PositionKey, uint32_t, PositionKeyHash> exactPoint_;  // cap point by its exact position
  std::vector<glm::vec3> points_;
  std::vector<Edge> upperEdges_, lowerEdges_, mirrorScratch_;
  std::vector<uint32_t> loopPoints_, loopSizes_, upperCap_, lowerCap_, capVertex_;
  std::vector<uint32_t> chainPoints_, chainSizes_, chainBegin_, chainNext_;  // open outline chains
  std::vector<uint32_t> flatScratch_;
  FlatMap<uint64_t, uint32_t, KeyHash> edgeTriangle_;  // cap triangle by directed edge
  std::vector<uint8_t> edgeUsed_;
  std::vector<size_t> triangleCounts_;
  std::vector<std::string> mendedMeshes_;  // names of meshes whose open outlines were joined
  CapTessellator tessellator_;
};

// A one-off cut with its own cutter.
std::optional<MeshCut> CutMesh(const Mesh& mesh, const CutPlane& plane);

}  // namespace engine
