#pragma once
// Closed meshes to cut, and measurements of what comes out. Shared by the slicer tests and the
// slicer benchmark.
#include <string>

#include <glm/ext/vector_double3.hpp>
#include <glm/vec3.hpp>

#include "engine/assets/mesh.h"
#include "engine/slicer/mesh_cut.h"

namespace shapes {

// An axis-aligned box centred at the origin, each face a grid of `cells` x `cells` quads with its
// own vertices (face normals, UVs), as exporters write boxes.
engine::Mesh Box(glm::vec3 halfSize, int cells = 1);
// An L-shaped prism: a 2 x 1 block with a 1 x 1 block on its left half, 1 deep (z in
// [-0.5, 0.5]), so the face on top of the step lies at y = 1.
engine::Mesh Step();
// A sphere of `rings` x `segments` quads; the seam and the poles repeat their vertices (for UVs),
// at bit-identical positions unless `exactSeams` is false.
engine::Mesh Sphere(float radius, int rings, int segments, bool exactSeams = true);
// A torus around the y axis: ring radius R, tube radius r; seams repeat vertices as above.
engine::Mesh Torus(float R, float r, int segments, int sides);

// Volume by the divergence theorem, summing tetrahedra from `about`. Only for a closed mesh is it
// the same from every point; a part that lacks its cap measures wrong from any point off the cut
// plane, so checks of cut parts measure from one.
double Volume(const engine::Mesh& mesh, glm::dvec3 about = glm::dvec3(0.0));
// Surface area of one submesh.
double Area(const engine::Mesh& mesh, size_t submesh);
// Empty when the mesh is a closed, consistently wound 2-manifold: every undirected edge, its ends
// taken by exact position, is used by exactly two triangles, once in each direction. Otherwise
// the first edge that is not, with how often it is used each way. A hole, a crack (two edges
// that meet only nearly), a T-junction and a fin all show; triangles with a repeated corner are
// skipped, as they cover nothing.
std::string OpenEdge(const engine::Mesh& mesh);
// How many undirected edges, by position, are not used exactly once in each direction.
size_t OpenEdgeCount(const engine::Mesh& mesh);

// Empty when `cut` is a sound cut of `source` by `plane`: both parts closed (when the source is),
// each part measuring the same volume from two points on either side off the plane (a part
// without its cap does not), and the parts' volumes adding up to the source's. Otherwise what is
// wrong. `tolerance` is relative to the source's volume.
std::string CutFault(const engine::Mesh& source, const engine::CutPlane& plane, const engine::MeshCut& cut,
                     bool sourceClosed = true, double tolerance = 1e-6);

}  // namespace shapes
