/*
 * Builds solid triangle meshes and measures whether a mesh, or the two parts of a cut, is closed
 * and holds the right volume. Flat solids are put together from grid patches, round ones from one
 * grid bent by a function. Patches and seams keep their own copies of shared vertices, each with
 * its own normal or UV, so edges are matched by exact position, not by index. CutFault combines
 * these measures: closed edges first, then each part's volume from two points, then the sum of the
 * parts.
 */
#include "tests/engine/slicer/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <tuple>
#include <vector>

#include <glm/geometric.hpp>

namespace shapes {
namespace {

// Appends a grid patch: corner + u*i/cells + v*j/cells, wound so that its normal is cross(u, v).
void Patch(engine::Mesh& m, glm::vec3 corner, glm::vec3 u, glm::vec3 v, int cells, int cellsV = 0) {
  if (cellsV == 0) cellsV = cells;
  const glm::vec3 normal = glm::normalize(glm::cross(u, v));
  // Taken before the new vertices go in, so that several patches can share one mesh.
  const uint32_t base = static_cast<uint32_t>(m.positions.size());
  for (int j = 0; j <= cellsV; ++j)
    for (int i = 0; i <= cells; ++i) {
      const float a = float(i) / float(cells), b = float(j) / float(cellsV);
      m.positions.push_back(corner + u * a + v * b);
      m.normals.push_back(normal);
      m.uvs.push_back({a, b});
    }
  auto& tris = m.submeshes[0];
  for (int j = 0; j < cellsV; ++j)
    for (int i = 0; i < cells; ++i) {
      // A row holds cells + 1 vertices: with 2 cells, the quad at i = 1, j = 1 starts at base + 4
      // and the one above it at base + 7.
      const uint32_t p = base + uint32_t(j * (cells + 1) + i);
      const uint32_t r = p + 1, up = p + uint32_t(cells + 1), ur = up + 1;
      tris.insert(tris.end(), {p, r, ur, p, ur, up});
    }
}

}  // namespace

// Takes half extents, so {1, 2, 3} gives a box of 2 by 4 by 6 around the origin. The six faces
// share no vertices and meet only by equal positions.
engine::Mesh Box(glm::vec3 h, int cells) {
  engine::Mesh m;
  m.name = "box";
  m.submeshes.resize(1);
  const glm::vec3 x(2 * h.x, 0, 0), y(0, 2 * h.y, 0), z(0, 0, 2 * h.z);
  Patch(m, {-h.x, -h.y, h.z}, x, y, cells);   // +z
  Patch(m, {h.x, -h.y, -h.z}, -x, y, cells);  // -z
  Patch(m, {h.x, -h.y, h.z}, -z, y, cells);   // +x
  Patch(m, {-h.x, -h.y, -h.z}, z, y, cells);  // -x
  Patch(m, {-h.x, h.y, h.z}, x, -z, cells);   // +y
  Patch(m, {-h.x, -h.y, -h.z}, x, z, cells);  // -y
  m.RecalculateBounds();
  return m;
}

// An L-shaped prism of volume 3: 2 below y = 1 and 1 above it. The front and back are unit
// squares, so the other faces must have vertices wherever those squares have corners.
engine::Mesh Step() {
  engine::Mesh m;
  m.name = "step";
  m.submeshes.resize(1);
  const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  for (glm::vec3 c : {glm::vec3(0, 0, 0.5f), glm::vec3(1, 0, 0.5f), glm::vec3(0, 1, 0.5f)})
    Patch(m, c, x, y, 1);
  for (glm::vec3 c : {glm::vec3(1, 0, -0.5f), glm::vec3(2, 0, -0.5f), glm::vec3(1, 1, -0.5f)})
    Patch(m, c, -x, y, 1);
  // Two cells along x put a vertex at x = 1, where two front squares meet. One long edge against
  // two short ones would count as open.
  Patch(m, {0, 0, -0.5f}, 2.0f * x, z, 2, 1);  // bottom
  Patch(m, {0, 0, -0.5f}, z, 2.0f * y, 1, 2);  // left
  Patch(m, {2, 0, 0.5f}, -z, y, 1);            // right
  Patch(m, {1, 1, 0.5f}, x, -z, 1);            // the step's tread
  Patch(m, {1, 1, 0.5f}, -z, y, 1);            // the step's riser
  Patch(m, {0, 2, 0.5f}, x, -z, 1);            // top
  m.RecalculateBounds();
  return m;
}

namespace {

// A (rows+1) x (cols+1) grid of vertices made by f(u, v) with u, v in [0, 1], wound outward.
template <class F>
engine::Mesh Grid(const char* name, int rows, int cols, F f) {
  engine::Mesh m;
  m.name = name;
  m.submeshes.resize(1);
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) {
      const float u = float(i) / float(cols), v = float(j) / float(rows);
      auto [p, n] = f(u, v);
      m.positions.push_back(p);
      m.normals.push_back(n);
      m.uvs.push_back({u, v});
    }
  auto& tris = m.submeshes[0];
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      // With these f, u runs around and v runs upward, so cross(u, v) points inward; the triangles
      // therefore turn the opposite way to those in Patch.
      const uint32_t p = uint32_t(j * (cols + 1) + i), r = p + 1, up = p + uint32_t(cols + 1), ur = up + 1;
      tris.insert(tris.end(), {p, ur, r, p, up, ur});
    }
  m.RecalculateBounds();
  return m;
}

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

}  // namespace

// v = 0 is the lower pole, since y is -cos(theta). Each pole is a whole row of vertices at one
// point, which leaves triangles without area there.
engine::Mesh Sphere(float radius, int rings, int segments, bool exactSeams) {
  return Grid("sphere", rings, segments, [&](float u, float v) {
    const float theta = v * std::numbers::pi_v<float>, phi = u * kTau;
    // Poles and seam land on bit-identical positions, so the mesh closes when welded; without,
    // the seam's two copies differ in their last bits, as an exporter's often do.
    const bool exact = exactSeams;
    // The sine of pi as a float is about -9e-8, not zero, which would open the pole into a tiny
    // ring.
    const float s = exact && (v == 0.0f || v == 1.0f) ? 0.0f : std::sin(theta);
    const float c = exact && v == 0.0f ? 1.0f : (exact && v == 1.0f ? -1.0f : std::cos(theta));
    const float cp = exact && u == 1.0f ? 1.0f : std::cos(phi),
                sp = exact && u == 1.0f ? 0.0f : std::sin(phi);
    const glm::vec3 n(s * cp, -c, s * sp);
    return std::pair{n * radius, n};
  });
}

// The grid wraps in both directions, so there are two seams, and both u = 1 and v = 1 are set to
// the exact values of their starts.
engine::Mesh Torus(float R, float r, int segments, int sides) {
  return Grid("torus", sides, segments, [&](float u, float v) {
    const float phi = u * kTau, theta = v * kTau;
    const float cp = u == 1.0f ? 1.0f : std::cos(phi), sp = u == 1.0f ? 0.0f : std::sin(phi);
    const float ct = v == 1.0f ? 1.0f : std::cos(theta), st = v == 1.0f ? 0.0f : std::sin(theta);
    const glm::vec3 n(ct * cp, st, ct * sp);
    return std::pair{glm::vec3(R * cp, 0, R * sp) + r * n, n};
  });
}

// Sums signed tetrahedra from the given point to each triangle, positive when wound outward. For a
// closed mesh the point does not matter; for an open one the result shifts with it, which CutFault
// relies on.
double Volume(const engine::Mesh& m, glm::dvec3 about) {
  double v = 0;
  for (const auto& sub : m.submeshes)
    for (size_t i = 0; i + 2 < sub.size(); i += 3) {
      const glm::dvec3 a = glm::dvec3(m.positions[sub[i]]) - about,
                       b = glm::dvec3(m.positions[sub[i + 1]]) - about,
                       c = glm::dvec3(m.positions[sub[i + 2]]) - about;
      v += glm::dot(a, glm::cross(b, c));
    }
  return v / 6.0;
}

double Area(const engine::Mesh& m, size_t submesh) {
  double area = 0;
  const auto& sub = m.submeshes.at(submesh);
  for (size_t i = 0; i + 2 < sub.size(); i += 3) {
    const glm::dvec3 a = m.positions[sub[i]], b = m.positions[sub[i + 1]], c = m.positions[sub[i + 2]];
    area += glm::length(glm::cross(b - a, c - a)) / 2;
  }
  return area;
}

namespace {

using Point = std::tuple<float, float, float>;
struct EdgeUse {
  Point a, b;                     // a < b
  int forward = 0, backward = 0;  // from a to b, and back
};

// Every undirected edge by the exact positions of its ends. Sorting keeps it quick enough for
// meshes of a few hundred thousand triangles.
std::vector<EdgeUse> EdgeUses(const engine::Mesh& m) {
  // Floats compare 0 and -0 as equal, so copies that differ only in the sign of a zero still weld.
  auto key = [&](uint32_t i) { return Point{m.positions[i].x, m.positions[i].y, m.positions[i].z}; };
  // Positions by number first, so an edge is two small integers.
  std::vector<std::pair<Point, uint32_t>> byPosition(m.positions.size());
  for (uint32_t i = 0; i < m.positions.size(); ++i) byPosition[i] = {key(i), i};
  std::sort(byPosition.begin(), byPosition.end());
  std::vector<uint32_t> id(m.positions.size());
  std::vector<Point> where;
  // Equal positions are now neighbours and get one id. Ids rise with position, so the lesser id is
  // also the lesser Point.
  for (size_t i = 0; i < byPosition.size(); ++i) {
    if (i == 0 || byPosition[i].first != byPosition[i - 1].first) where.push_back(byPosition[i].first);
    id[byPosition[i].second] = uint32_t(where.size() - 1);
  }
  std::vector<uint64_t> directed;  // lesser id, greater id, and which way (lowest bit)
  for (const auto& sub : m.submeshes)
    for (size_t i = 0; i + 2 < sub.size(); i += 3) {
      const uint32_t p[3] = {id[sub[i]], id[sub[i + 1]], id[sub[i + 2]]};
      // A triangle with two corners at one position, as at a sphere's pole, would use its
      // remaining edge once each way and make a closed edge look used twice.
      if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0]) continue;
      for (int k = 0; k < 3; ++k) {
        const uint64_t a = p[k], b = p[(k + 1) % 3];
        // Edge 3 to 5 becomes 3 << 33 | 5 << 1, and 5 to 3 the same with the lowest bit set, so
        // sorting puts both directions together. Ids must stay below 2^31 to fit.
        directed.push_back(a < b ? (a << 33 | b << 1) : (b << 33 | a << 1 | 1));
      }
    }
  std::sort(directed.begin(), directed.end());
  std::vector<EdgeUse> uses;
  for (size_t i = 0; i < directed.size();) {
    EdgeUse use{where[directed[i] >> 33], where[(directed[i] >> 1) & 0xFFFFFFFFu]};
    const uint64_t edge = directed[i] >> 1;
    // The first entry matches itself, so this loop moves i on at least once.
    for (; i < directed.size() && directed[i] >> 1 == edge; ++i)
      ++(directed[i] & 1 ? use.backward : use.forward);
    uses.push_back(use);
  }
  return uses;
}

std::string Text(const Point& p) {
  char buf[96];
  // Nine significant digits tell any two floats apart, so positions a last bit apart print
  // differently.
  std::snprintf(buf, sizeof buf, "(%.9g,%.9g,%.9g)", double(std::get<0>(p)), double(std::get<1>(p)),
                double(std::get<2>(p)));
  return buf;
}

}  // namespace

// An edge shared by four triangles fails as well as one with a missing neighbour. The answer is
// the first fault in order of position; a mesh without triangles has none.
std::string OpenEdge(const engine::Mesh& m) {
  for (const EdgeUse& use : EdgeUses(m))
    if (use.forward != 1 || use.backward != 1)
      return Text(use.a) + "-" + Text(use.b) + " used " + std::to_string(use.forward) + " forward, " +
             std::to_string(use.backward) + " backward";
  return {};
}

size_t OpenEdgeCount(const engine::Mesh& m) {
  size_t open = 0;
  for (const EdgeUse& use : EdgeUses(m)) open += use.forward != 1 || use.backward != 1;
  return open;
}

std::string CutFault(const engine::Mesh& source, const engine::CutPlane& plane, const engine::MeshCut& cut,
                     bool sourceClosed, double tolerance) {
  // Slits in an open source carry over into its parts, so then only the volumes are compared.
  if (sourceClosed)
    for (const engine::Mesh* part : {cut.upper.get(), cut.lower.get()})
      if (std::string open = OpenEdge(*part); !open.empty()) return part->name + " is open: " + open;
  const glm::dvec3 n = glm::normalize(glm::dvec3(plane.normal));
  // The cross product vanishes for a normal along x, so a normal near that axis is crossed with y
  // instead.
  const glm::dvec3 side =
      glm::normalize(glm::cross(n, std::abs(n.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0)));
  const double size = std::max({source.bounds.size().x, source.bounds.size().y, source.bounds.size().z});
  // Seen from a point in the plane, a missing cap would change nothing. From these two points, a
  // part lacking a cap of area A differs by 1.3 * size * A / 3: for a box of side 2 cut straight
  // across, about 3.5 against a whole of 8.
  const glm::dvec3 above = glm::dvec3(plane.point) + size * (0.7 * n + 0.3 * side);
  const glm::dvec3 below = glm::dvec3(plane.point) + size * (-0.6 * n - 0.2 * side);
  const double whole = std::abs(Volume(source, above));
  char buf[200];
  for (const engine::Mesh* part : {cut.upper.get(), cut.lower.get()}) {
    const double a = Volume(*part, above), b = Volume(*part, below);
    // Written as a negated comparison so that a NaN volume fails too.
    if (!(std::abs(a - b) <= tolerance * whole)) {
      std::snprintf(buf, sizeof buf, " measures %.9g from above the plane, %.9g from below", a, b);
      return part->name + buf;
    }
  }
  // All three are measured from one point, so an open source's leak appears on both sides. Two
  // missing caps would cancel out here, which is why each part is checked alone first; this
  // catches lost or doubled pieces.
  const double sum = Volume(*cut.upper, above) + Volume(*cut.lower, above), expected = Volume(source, above);
  if (!(std::abs(sum - expected) <= tolerance * whole)) {
    std::snprintf(buf, sizeof buf, "the parts add up to %.9g, the mesh measures %.9g", sum, expected);
    return buf;
  }
  return {};
}

}  // namespace shapes
