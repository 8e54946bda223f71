#pragma once
// Cuts a mesh in two by a plane. Triangles that cross the plane are split, their vertex attributes
// (normals, UVs, colours) interpolated along the crossed edges; the opening each part gets in the
// plane is closed by a cap, a submesh of its own after the mesh's submeshes, so a closed mesh gives
// two closed parts. All of it happens in the mesh's own space.
#include <cstdint>
#include <memory>
#include <optional>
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
  // when the mesh is empty, or when it is broken (indices past its vertices: logged as a warning).
  std::optional<MeshCut> Cut(const Mesh& mesh, const CutPlane& plane);

 private:
  struct Side;
  using Edge = std::pair<uint32_t, uint32_t>;  // directed, between cap points
  struct Crossing {
    uint32_t upper, lower, point;  // the vertex made on a crossed edge, on each part, and its cap point
  };
  struct CellKey {
    int64_t x, y, z;  // a cube of the weld grid
    bool operator==(const CellKey&) const = default;
  };
  struct CellKeyHash {
    size_t operator()(const CellKey& k) const;
  };
  struct EdgeKeyHash {
    size_t operator()(uint64_t k) const;
  };

  uint32_t PointAt(glm::vec3 p);
  uint32_t PointOfVertex(uint32_t v);
  const Crossing& CrossingOf(uint32_t a, uint32_t b, Side& up, Side& down);
  static void Outline(std::vector<Edge>& edges);
  uint32_t ChainLoops(const std::vector<Edge>& edges);
  bool Mirrored(const std::vector<Edge>& upper, const std::vector<Edge>& lower);
  void EmitCap(Side& side, const std::vector<uint32_t>& triangles, glm::vec3 capNormal, bool flip);

  const Mesh* mesh_ = nullptr;
  CutPlane plane_;
  std::vector<float> distance_;                  // signed distance of each source vertex to the plane
  std::vector<int8_t> sign_;                     // -1 below, 0 on the plane (within tolerance), +1 above
  std::vector<uint32_t> vertexPoint_;            // cap point of each source vertex on the plane, or kNone
  std::vector<uint32_t> upperFrom_, lowerFrom_;  // each part's copy of a source vertex, or kNone
  FlatMap<uint64_t, Crossing, EdgeKeyHash> crossings_;  // by the crossed edge (lower index first)
  // Cap points: on-plane vertices and crossings, welded. Points closer than weldDistance_ are one
  // point, so seams whose copies differ in the last bits (an exporter's cos(2 pi) != 1) close.
  float weldDistance_ = 0.0f;
  FlatMap<CellKey, uint32_t, CellKeyHash> cellFirst_;  // first point in each grid cube
  std::vector<uint32_t> cellNext_;                     // next point in the same cube, or kNone
  std::vector<glm::vec3> points_;
  std::vector<Edge> upperEdges_, lowerEdges_, mirrorScratch_;
  std::vector<uint32_t> loopPoints_, loopSizes_, upperCap_, lowerCap_, capVertex_;
  std::vector<uint8_t> edgeUsed_;
  std::vector<size_t> triangleCounts_;
  CapTessellator tessellator_;
};

// A one-off cut with its own cutter.
std::optional<MeshCut> CutMesh(const Mesh& mesh, const CutPlane& plane);

}  // namespace engine
