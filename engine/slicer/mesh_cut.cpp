#include "engine/slicer/mesh_cut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/log/log.h"

namespace engine {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
// Which parts take a source vertex (bits of MeshCutter::used_), and a crossing triangle's corner
// by its side (below, on, above).
constexpr uint8_t kUpper = 1, kLower = 2;
constexpr uint8_t kCornerParts[3] = {kLower, kUpper | kLower, kUpper};
// How a triangle goes (MeshCutter::route_): whole to one part, or the long way, by its corners.
constexpr uint8_t kWholeUpper = 0, kWholeLower = 1, kSplit = 2;

// Duplicate vertices of a mesh closer than this (times the mesh's size) are one vertex to the cut:
// a few float steps, enough for seams an exporter wrote as cos(2 pi) != 1, far below any edge.
constexpr float kWeld = 1e-6f;
// Outline ends left open by a mesh that is not quite closed are joined when the gap is at most
// this (times the mesh's size); a wider gap is a real hole, and capping across it would invent a
// face, so the cut is given up instead.
constexpr float kMendable = 1e-2f;
// A cap triangle whose height is at most this times its longest side has no area worth drawing.
constexpr double kFlat = 1e-7;

uint64_t EdgeKey(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

bool Finite(glm::vec3 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string Text(glm::vec3 p) {
  return "(" + Number(p.x) + ", " + Number(p.y) + ", " + Number(p.z) + ")";
}

}  // namespace

// One part under construction: its mesh and the edges its surface leaves open in the plane.
struct MeshCutter::Side {
  const Mesh& source;
  Mesh& out;
  std::vector<uint32_t>& fromSource;
  std::vector<Edge>& planeEdges;
  bool normals, uvs, colors;

  // Copies the source vertices `used` marks with `bit`, in the source's order (one pass along the
  // arrays rather than a jump per triangle corner).
  void CopyVertices(const std::vector<uint8_t>& used, uint8_t bit) {
    const size_t n = source.positions.size();
    for (size_t v = 0; v < n; ++v) {
      if (!(used[v] & bit)) continue;
      fromSource[v] = static_cast<uint32_t>(out.positions.size());
      out.positions.push_back(source.positions[v]);
      if (normals) out.normals.push_back(source.normals[v]);
      if (uvs) out.uvs.push_back(source.uvs[v]);
      if (colors) out.colors.push_back(source.colors[v]);
    }
  }
  void AddEdge(uint32_t a, uint32_t b) {
    if (a != kNone && b != kNone && a != b) planeEdges.emplace_back(a, b);
  }
  void Reserve(size_t vertices) {
    out.positions.reserve(vertices);
    if (normals) out.normals.reserve(vertices);
    if (uvs) out.uvs.reserve(vertices);
    if (colors) out.colors.reserve(vertices);
  }
};

size_t MeshCutter::KeyHash::operator()(uint64_t k) const {
  return static_cast<size_t>(Mix(k));
}

size_t MeshCutter::PositionKeyHash::operator()(const PositionKey& k) const {
  return static_cast<size_t>(Mix((uint64_t(k.x) << 32 | k.y) ^ Mix(k.z)));
}

// The vertex standing for v: the first vertex met within weldDistance_ of it (on every axis),
// v itself when there is none. The grid's cubes are four weld distances wide and counted from
// the mesh's low corner, so their coordinates stay small whatever the mesh's place, and a point's
// neighbours lie in at most two cubes along each axis.
uint32_t MeshCutter::Welded(uint32_t v) {
  uint32_t& slot = welded_[v];
  if (slot != kNone) return slot;
  const glm::vec3 p = mesh_->positions[v];
  const glm::vec3 from = (p - low_ - weldDistance_) / cellSize_, to = (p - low_ + weldDistance_) / cellSize_;
  // One cube of margin below the corner, so the lowest neighbours have a cube too.
  auto cell = [](float c) { return uint64_t(std::max(0.0f, std::floor(c) + 1.0f)); };
  const uint64_t x0 = cell(from.x), y0 = cell(from.y), z0 = cell(from.z);
  const uint64_t x1 = cell(to.x), y1 = cell(to.y), z1 = cell(to.z);
  for (uint64_t z = z0; z <= z1; ++z)
    for (uint64_t y = y0; y <= y1; ++y)
      for (uint64_t x = x0; x <= x1; ++x) {
        const uint32_t* first = cellFirst_.Find(x | y << 21 | z << 42);
        for (uint32_t id = first ? *first : kNone; id != kNone; id = cellNext_[id]) {
          const glm::vec3 d = glm::abs(mesh_->positions[id] - p);
          if (std::max({d.x, d.y, d.z}) <= weldDistance_) return slot = id;
        }
      }
  const glm::vec3 c = (p - low_) / cellSize_;
  auto [head, added] = cellFirst_.TryEmplace(cell(c.x) | cell(c.y) << 21 | cell(c.z) << 42);
  cellNext_[v] = added ? kNone : *head;
  *head = v;
  return slot = v;
}

// A cap point; points at bit-identical positions are one (negative zero is zero).
uint32_t MeshCutter::PointAt(glm::vec3 p) {
  p += glm::vec3(0.0f);
  auto [id, added] = exactPoint_.TryEmplace(
      {std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y), std::bit_cast<uint32_t>(p.z)});
  if (added) {
    *id = static_cast<uint32_t>(points_.size());
    points_.push_back(p);
  }
  return *id;
}

uint32_t MeshCutter::PointOfVertex(uint32_t v) {
  if (sign_[v] != 0) return kNone;
  uint32_t& slot = vertexPoint_[welded_[v]];  // welded before the triangles were sorted
  if (slot == kNone) slot = PointAt(mesh_->positions[welded_[v]]);
  return slot;
}

// The cap point where the plane crosses the welded edge a-b (a < b), made once however many
// copies of the edge the mesh has (a seam's two sides), so every copy, on either part, lands on
// the very same position.
uint32_t MeshCutter::CrossingPoint(uint32_t a, uint32_t b) {
  auto [point, added] = edgePoint_.TryEmplace(EdgeKey(a, b));
  if (!added) return *point;
  const float t = distance_[a] / (distance_[a] - distance_[b]);
  *point = PointAt(glm::mix(mesh_->positions[a], mesh_->positions[b], t));
  return *point;
}

// The vertex where the plane crosses edge a-b (one end strictly above, the other strictly below):
// at the welded edge's cap point, with attributes from the edge's own ends.
const MeshCutter::Crossing& MeshCutter::CrossingOf(uint32_t a, uint32_t b, Side& up, Side& down) {
  auto [c, added] = crossings_.TryEmplace(EdgeKey(a, b));
  if (!added) return *c;
  const Mesh& m = *mesh_;
  uint32_t wa = Welded(a), wb = Welded(b);
  if (wb < wa) {
    std::swap(a, b);
    std::swap(wa, wb);
  }
  c->point = CrossingPoint(wa, wb);
  const glm::vec3 p = points_[c->point];
  const float t = distance_[wa] / (distance_[wa] - distance_[wb]);
  glm::vec3 normal(0.0f);
  if (up.normals) {
    normal = glm::mix(m.normals[a], m.normals[b], t);
    const float len = glm::length(normal);
    normal = len > 1e-20f ? normal / len : m.normals[a];
  }
  for (Side* side : {&up, &down}) {
    Mesh& out = side->out;
    (side == &up ? c->upper : c->lower) = static_cast<uint32_t>(out.positions.size());
    out.positions.push_back(p);
    if (side->normals) out.normals.push_back(normal);
    if (side->uvs) out.uvs.push_back(glm::mix(m.uvs[a], m.uvs[b], t));
    if (side->colors) out.colors.push_back(glm::mix(m.colors[a], m.colors[b], t));
  }
  return *c;
}

// Distances, sides and the weld of the vertices near the plane. False, with a warning, for a mesh
// or plane that is not finite; false too when nothing lies on one side.
bool MeshCutter::Measure(const Mesh& mesh, const CutPlane& plane, size_t& aboveOrOn, size_t& belowOrOn) {
  const size_t n = mesh.positions.size();
  if (!Finite(plane.point) || !Finite(plane.normal)) {
    Log::Warning("Cannot cut mesh '" + mesh.name + "': the plane " + Text(plane.point) + " facing " +
                     Text(plane.normal) + " is not finite",
                 "slicer");
    return false;
  }
  const float normalLength = glm::length(plane.normal);
  if (n == 0 || !(normalLength > 0.0f) || !std::isfinite(normalLength)) return false;
  plane_ = {plane.point, plane.normal / normalLength};

  // Vertices within a hair of the plane count as on it, so a plane through a vertex ring does not
  // make sliver triangles; the hair scales with the mesh's size.
  distance_.resize(n);
  float extent = 0.0f;
  glm::vec3 low = mesh.positions[0], high = mesh.positions[0];
  bool finite = true;
  for (size_t i = 0; i < n; ++i) {
    const glm::vec3 p = mesh.positions[i];
    finite &= (int(std::isfinite(p.x)) & int(std::isfinite(p.y)) & int(std::isfinite(p.z))) != 0;  // no branch
    const float d = glm::dot(p - plane_.point, plane_.normal);
    distance_[i] = d;
    extent = std::max(extent, std::abs(d));
    low.x = std::min(low.x, p.x), low.y = std::min(low.y, p.y), low.z = std::min(low.z, p.z);
    high.x = std::max(high.x, p.x), high.y = std::max(high.y, p.y), high.z = std::max(high.z, p.z);
  }
  if (!finite) {
    size_t i = 0;
    while (Finite(mesh.positions[i])) ++i;
    Log::Warning("Cannot cut mesh '" + mesh.name + "': vertex " + std::to_string(i) + " is at " +
                     Text(mesh.positions[i]),
                 "slicer");
    return false;
  }
  const glm::vec3 size = high - low;
  if (!std::isfinite(extent) || !Finite(size)) {
    Log::Warning("Cannot cut mesh '" + mesh.name + "': it spans more than a float holds", "slicer");
    return false;
  }
  const float tolerance = extent * 1e-6f;
  low_ = low;
  weldDistance_ = std::max({size.x, size.y, size.z, 1e-30f}) * kWeld;
  cellSize_ = 4.0f * weldDistance_;
  sign_.resize(n);
  band_.clear();
  const float bandEdge = tolerance + 2.0f * weldDistance_;
  size_t above = 0, below = 0;
  for (size_t i = 0; i < n; ++i) {
    const float d = distance_[i];
    const int8_t side = d > tolerance ? 1 : (d < -tolerance ? -1 : 0);
    sign_[i] = side;
    above += side > 0;
    below += side < 0;
    if (std::abs(d) <= bandEdge) band_.push_back(uint32_t(i));
  }
  // Near the tolerance's edge the copies of one vertex could fall on different sides of it; they
  // take the side of the vertex standing for them. Copies of a vertex further out are further out
  // than the weld distance too, so they agree already.
  welded_.assign(n, kNone);
  cellNext_.resize(n);
  cellFirst_.Clear();
  for (uint32_t v : band_) {
    const int8_t was = sign_[v], side = sign_[Welded(v)];
    above += (side > 0) - (was > 0);
    below += (side < 0) - (was < 0);
    sign_[v] = side;
  }
  aboveOrOn = n - below;
  belowOrOn = n - above;
  return above > 0 && below > 0;  // else nothing on one side: nothing crosses
}

// Checks the indices and counts what each part gets, so its arrays are allocated once. False,
// with a warning, for an index past the vertices.
bool MeshCutter::CountTriangles(const Mesh& mesh, size_t& crossing) {
  const size_t n = mesh.positions.size();
  triangleCounts_.assign(mesh.submeshes.size() * 2, 0);
  used_.assign(n, 0);
  size_t triangles = 0;
  for (const std::vector<uint32_t>& src : mesh.submeshes) triangles += src.size() / 3;
  route_.resize(triangles);
  uint8_t* route = route_.data();
  crossing = 0;
  for (size_t si = 0; si < mesh.submeshes.size(); ++si) {
    const std::vector<uint32_t>& src = mesh.submeshes[si];
    for (size_t t = 0; t + 2 < src.size(); t += 3) {
      const uint32_t v0 = src[t], v1 = src[t + 1], v2 = src[t + 2];
      if (v0 >= n || v1 >= n || v2 >= n) {
        Log::Warning("Cannot cut mesh '" + mesh.name + "': index " + std::to_string(std::max({v0, v1, v2})) +
                         " is past its " + std::to_string(n) + " vertices",
                     "slicer");
        return false;
      }
      const int8_t s0 = sign_[v0], s1 = sign_[v1], s2 = sign_[v2];
      const int hi = std::max({s0, s1, s2}), lo = std::min({s0, s1, s2});
      if (hi > 0 && lo < 0) {
        ++crossing;
        triangleCounts_[si * 2] += 2;
        triangleCounts_[si * 2 + 1] += 2;
        // Corners above go up, below down, on the plane to both.
        used_[v0] |= kCornerParts[s0 + 1];
        used_[v1] |= kCornerParts[s1 + 1];
        used_[v2] |= kCornerParts[s2 + 1];
        *route++ = kSplit;
        continue;
      }
      uint8_t part = hi > 0 ? kUpper : (lo < 0 ? kLower : 0);
      if (part == 0) {
        const glm::vec3 face =
            glm::cross(mesh.positions[v1] - mesh.positions[v0], mesh.positions[v2] - mesh.positions[v0]);
        const float facing = glm::dot(face, plane_.normal);
        part = facing > 0.0f ? kLower : (facing < 0.0f ? kUpper : 0);
      }
      triangleCounts_[si * 2 + (part == kUpper ? 0 : 1)] += 1;
      used_[v0] |= part;
      used_[v1] |= part;
      used_[v2] |= part;
      // A triangle touching the plane may bound the cap with its sides: the long way round.
      *route++ = ((s0 == 0) | (s1 == 0) | (s2 == 0)) ? kSplit : (part == kUpper ? kWholeUpper : kWholeLower);
    }
  }
  return true;
}

// Sorts every triangle to its part, splitting those that cross; answers whether both parts got
// some.
bool MeshCutter::Split(Side& up, Side& down) {
  const Mesh& mesh = *mesh_;
  size_t upperTriangles = 0, lowerTriangles = 0;
  const uint8_t* route = route_.data();
  for (size_t si = 0; si < mesh.submeshes.size(); ++si) {
    const std::vector<uint32_t>& src = mesh.submeshes[si];
    std::vector<uint32_t>& upOut = up.out.submeshes[si];
    std::vector<uint32_t>& downOut = down.out.submeshes[si];
    for (size_t t = 0; t + 2 < src.size(); t += 3) {
      const uint8_t way = *route++;
      if (way != kSplit) {
        Side& side = way == kWholeUpper ? up : down;
        std::vector<uint32_t>& out = way == kWholeUpper ? upOut : downOut;
        out.push_back(side.fromSource[src[t]]);
        out.push_back(side.fromSource[src[t + 1]]);
        out.push_back(side.fromSource[src[t + 2]]);
        ++(way == kWholeUpper ? upperTriangles : lowerTriangles);
        continue;
      }
      const uint32_t v[3] = {src[t], src[t + 1], src[t + 2]};
      const int8_t s[3] = {sign_[v[0]], sign_[v[1]], sign_[v[2]]};
      const bool pos = s[0] > 0 || s[1] > 0 || s[2] > 0;
      const bool neg = s[0] < 0 || s[1] < 0 || s[2] < 0;

      Side* whole = nullptr;
      if (pos && !neg)
        whole = &up;
      else if (neg && !pos)
        whole = &down;
      else if (!pos && !neg) {
        // Lying in the plane: a face looking along the normal is the top of what lies below.
        const glm::vec3 face = glm::cross(mesh.positions[v[1]] - mesh.positions[v[0]],
                                          mesh.positions[v[2]] - mesh.positions[v[0]]);
        const float facing = glm::dot(face, plane_.normal);
        if (facing == 0.0f) continue;  // no area
        whole = facing > 0.0f ? &down : &up;
      }
      if (whole) {
        std::vector<uint32_t>& out = whole == &up ? upOut : downOut;
        for (int k = 0; k < 3; ++k) out.push_back(whole->fromSource[v[k]]);
        if (!pos || !neg)
          for (int k = 0; k < 3; ++k)
            if (s[k] == 0 && s[(k + 1) % 3] == 0)
              whole->AddEdge(PointOfVertex(v[k]), PointOfVertex(v[(k + 1) % 3]));
        (whole == &up ? upperTriangles : lowerTriangles)++;
        continue;
      }

      // Crossing: clip the triangle against each side. Each part gets a triangle or a quad, its
      // corners in the source's winding; the two corners in the plane are consecutive.
      struct Corner {
        uint32_t index, point;
      };
      Corner upPoly[4], downPoly[4];
      int upCount = 0, downCount = 0;
      for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3;
        if (s[k] >= 0) upPoly[upCount++] = {up.fromSource[v[k]], PointOfVertex(v[k])};
        if (s[k] <= 0) downPoly[downCount++] = {down.fromSource[v[k]], PointOfVertex(v[k])};
        if (s[k] * s[k1] < 0) {
          const Crossing& c = CrossingOf(v[k], v[k1], up, down);
          upPoly[upCount++] = {c.upper, c.point};
          downPoly[downCount++] = {c.lower, c.point};
        }
      }
      auto emit = [](Side& side, std::vector<uint32_t>& out, const Corner* poly, int count) {
        for (int k = 1; k + 1 < count; ++k) {
          out.push_back(poly[0].index);
          out.push_back(poly[k].index);
          out.push_back(poly[k + 1].index);
        }
        for (int k = 0; k < count; ++k) side.AddEdge(poly[k].point, poly[(k + 1) % count].point);
        return count - 2;
      };
      upperTriangles += emit(up, upOut, upPoly, upCount);
      lowerTriangles += emit(down, downOut, downPoly, downCount);
    }
  }
  return upperTriangles > 0 && lowerTriangles > 0;
}

std::optional<MeshCut> MeshCutter::Cut(const Mesh& mesh, const CutPlane& plane) {
  struct Done {  // the mesh is only borrowed for the call
    const Mesh*& mesh;
    ~Done() { mesh = nullptr; }
  } done{mesh_};
  mesh_ = &mesh;
  size_t aboveOrOn = 0, belowOrOn = 0, crossing = 0;
  if (!Measure(mesh, plane, aboveOrOn, belowOrOn) || !CountTriangles(mesh, crossing)) return std::nullopt;

  const size_t n = mesh.positions.size();
  MeshCut cut;
  cut.upper = std::make_shared<Mesh>();
  cut.lower = std::make_shared<Mesh>();
  cut.upper->name = mesh.name + " (upper)";
  cut.lower->name = mesh.name + " (lower)";
  const bool normals = mesh.normals.size() == n, uvs = mesh.uvs.size() == n, colors = mesh.colors.size() == n;
  upperFrom_.resize(n);  // read only for the vertices each part copies
  lowerFrom_.resize(n);
  vertexPoint_.assign(n, kNone);
  upperEdges_.clear();
  lowerEdges_.clear();
  crossings_.Clear();
  edgePoint_.Clear();
  exactPoint_.Clear();
  points_.clear();
  Side up{mesh, *cut.upper, upperFrom_, upperEdges_, normals, uvs, colors};
  Side down{mesh, *cut.lower, lowerFrom_, lowerEdges_, normals, uvs, colors};
  // Crossings add about one vertex per crossing triangle, and the cap as many again.
  up.Reserve(aboveOrOn + 2 * crossing + 8);
  down.Reserve(belowOrOn + 2 * crossing + 8);
  for (Side* s : {&up, &down}) {
    s->out.submeshes.resize(mesh.submeshes.size() + 1);
    for (size_t si = 0; si < mesh.submeshes.size(); ++si)
      s->out.submeshes[si].reserve(3 * triangleCounts_[si * 2 + (s == &up ? 0 : 1)]);
  }
  up.CopyVertices(used_, kUpper);
  down.CopyVertices(used_, kLower);
  if (!Split(up, down)) return std::nullopt;
  // A vertex on the plane sits where the cap's point for it does (a seam's copies a few bits apart
  // all at the first copy's place), so surface and cap meet exactly.
  for (uint32_t v : band_)
    if (sign_[v] == 0)
      for (Side* side : {&up, &down})
        if (used_[v] & (side == &up ? kUpper : kLower))
          side->out.positions[side->fromSource[v]] = mesh.positions[welded_[v]];

  // Caps. Without faces in the plane the lower part's outline is the upper's run backwards (the
  // usual case), and one filling serves both caps.
  Outline(upperEdges_);
  Outline(lowerEdges_);
  upperCap_.clear();
  lowerCap_.clear();
  const bool mirrored = Mirrored(upperEdges_, lowerEdges_);
  if (!FillCap(upperEdges_, -plane_.normal, upperCap_, cut.upperCapLoops)) return std::nullopt;
  if (!mirrored && !FillCap(lowerEdges_, plane_.normal, lowerCap_, cut.lowerCapLoops)) return std::nullopt;
  EmitCap(up, upperCap_, -plane_.normal, false);
  if (mirrored) {
    cut.lowerCapLoops = cut.upperCapLoops;
    EmitCap(down, upperCap_, plane_.normal, true);
  } else {
    EmitCap(down, lowerCap_, plane_.normal, false);
  }
  cut.upper->RecalculateBounds();
  cut.lower->RecalculateBounds();
  return cut;
}

// The part's opening in the plane, sorted: an edge met in both directions (two faces of this
// part meeting in the plane) is no opening, so opposite pairs cancel.
void MeshCutter::Outline(std::vector<Edge>& edges) {
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    const uint64_t ka = EdgeKey(a.first, a.second), kb = EdgeKey(b.first, b.second);
    return ka != kb ? ka < kb : a.first < b.first;
  });
  size_t kept = 0;
  for (size_t i = 0; i < edges.size();) {
    const uint64_t key = EdgeKey(edges[i].first, edges[i].second);
    size_t j = i;
    int net = 0;  // forward (lower point first) minus backward
    for (; j < edges.size() && EdgeKey(edges[j].first, edges[j].second) == key; ++j)
      net += edges[j].first < edges[j].second ? 1 : -1;
    const uint32_t lo = static_cast<uint32_t>(key >> 32), hi = static_cast<uint32_t>(key);
    for (int c = 0; c < std::abs(net); ++c) edges[kept++] = net > 0 ? Edge{lo, hi} : Edge{hi, lo};
    i = j;
  }
  edges.resize(kept);
  std::sort(edges.begin(), edges.end());
}

// Chains sorted outline edges into closed loops (into loopPoints_ and loopSizes_); answers how
// many. A closed mesh closes every chain. One that is not quite closed leaves chains with open
// ends: each end is joined to the nearest start left, and `widestGap` tells how far that reached
// (0 when every chain closed by itself).
uint32_t MeshCutter::ChainLoops(const std::vector<Edge>& edges, float& widestGap) {
  loopPoints_.clear();
  loopSizes_.clear();
  chainPoints_.clear();
  chainSizes_.clear();
  widestGap = 0.0f;
  edgeUsed_.assign(edges.size(), 0);
  for (size_t first = 0; first < edges.size(); ++first) {
    if (edgeUsed_[first]) continue;
    const size_t loopStart = loopPoints_.size();
    const uint32_t start = edges[first].first;
    size_t e = first;
    bool closed = false;
    while (true) {
      edgeUsed_[e] = 1;
      loopPoints_.push_back(edges[e].first);
      const uint32_t next = edges[e].second;
      if (next == start) {
        closed = true;
        break;
      }
      size_t found = kNone;
      for (auto it = std::lower_bound(edges.begin(), edges.end(), Edge{next, 0u});
           it != edges.end() && it->first == next; ++it)
        if (!edgeUsed_[size_t(it - edges.begin())]) {
          found = size_t(it - edges.begin());
          break;
        }
      if (found == kNone) break;
      e = found;
    }
    if (closed) {
      if (loopPoints_.size() - loopStart >= 3)
        loopSizes_.push_back(uint32_t(loopPoints_.size() - loopStart));
      else
        loopPoints_.resize(loopStart);
      continue;
    }
    // An open chain: its points and, last, the point it ends at.
    chainPoints_.insert(chainPoints_.end(), loopPoints_.begin() + long(loopStart), loopPoints_.end());
    chainPoints_.push_back(edges[e].second);
    chainSizes_.push_back(uint32_t(loopPoints_.size() - loopStart + 1));
    loopPoints_.resize(loopStart);
  }
  if (!chainSizes_.empty()) MendChains(widestGap);
  return static_cast<uint32_t>(loopSizes_.size());
}

// Joins open chains into loops, nearest ends first: each chain's end goes to the start of the
// chain nearest it that no other end has taken (its own start included). A chain that ends where
// another starts (a walk begun partway along an outline) joins with no gap at all.
void MeshCutter::MendChains(float& widestGap) {
  const size_t count = chainSizes_.size();
  // An outline in hundreds of pieces is no crack to mend (and pairing them all would be slow).
  if (count > 256) {
    widestGap = std::numeric_limits<float>::infinity();
    return;
  }
  chainBegin_.resize(count);
  for (size_t i = 0, at = 0; i < count; at += chainSizes_[i], ++i) chainBegin_[i] = uint32_t(at);
  auto first = [&](size_t i) { return chainPoints_[chainBegin_[i]]; };
  auto last = [&](size_t i) { return chainPoints_[chainBegin_[i] + chainSizes_[i] - 1]; };
  struct Join {
    float gap;
    uint32_t from, to;
    bool operator<(const Join& o) const {
      return gap != o.gap ? gap < o.gap : (from != o.from ? from < o.from : to < o.to);
    }
  };
  std::vector<Join> joins;
  joins.reserve(count * count);
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t j = 0; j < count; ++j)
      joins.push_back({last(i) == first(j) ? 0.0f : glm::length(points_[last(i)] - points_[first(j)]), i, j});
  std::sort(joins.begin(), joins.end());
  chainNext_.assign(count, kNone);
  std::vector<uint8_t> taken(count, 0);
  for (const Join& j : joins) {
    if (chainNext_[j.from] != kNone || taken[j.to]) continue;
    chainNext_[j.from] = j.to;
    taken[j.to] = 1;
    widestGap = std::max(widestGap, j.gap);
  }
  // Each chain now has one successor and one predecessor: the joins form cycles, one loop each.
  std::fill(taken.begin(), taken.end(), 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (taken[i]) continue;
    const size_t loopStart = loopPoints_.size();
    for (uint32_t c = i; !taken[c]; c = chainNext_[c]) {
      taken[c] = 1;
      const auto begin = chainPoints_.begin() + chainBegin_[c];
      // The chain's end point is its successor's start, or the start of a gap to it.
      const bool touching = last(c) == first(chainNext_[c]);
      loopPoints_.insert(loopPoints_.end(), begin, begin + chainSizes_[c] - (touching ? 1 : 0));
    }
    if (loopPoints_.size() - loopStart >= 3)
      loopSizes_.push_back(uint32_t(loopPoints_.size() - loopStart));
    else
      loopPoints_.resize(loopStart);
  }
}

bool MeshCutter::Mirrored(const std::vector<Edge>& upper, const std::vector<Edge>& lower) {
  if (upper.size() != lower.size()) return false;
  mirrorScratch_.resize(lower.size());
  for (size_t i = 0; i < lower.size(); ++i) mirrorScratch_[i] = {lower[i].second, lower[i].first};
  std::sort(mirrorScratch_.begin(), mirrorScratch_.end());
  return mirrorScratch_ == upper;
}

// Fills one part's outline; false, with a warning, when it cannot be filled without leaving a
// hole, and the cut is then given up.
bool MeshCutter::FillCap(const std::vector<Edge>& edges, glm::vec3 normal, std::vector<uint32_t>& triangles,
                         uint32_t& loops) {
  const Mesh& mesh = *mesh_;
  float gap = 0.0f;
  loops = ChainLoops(edges, gap);
  if (gap > 0.0f) {
    const float size = weldDistance_ / kWeld;
    if (gap > size * kMendable) {
      const std::string why =
          std::isinf(gap) ? "falls apart into more than 256 open pieces"
                          : "does not close (a gap of " + Number(gap) + " across, the mesh has a hole there)";
      Log::Warning("Cannot cut mesh '" + mesh.name + "': its cut outline " + why + "; the mesh is left whole",
                   "slicer");
      return false;
    }
    // Said once per mesh: a fruit with a crack is cut again and again, and the crack stays.
    if (std::find(mendedMeshes_.begin(), mendedMeshes_.end(), mesh.name) == mendedMeshes_.end()) {
      if (mendedMeshes_.size() < 64) mendedMeshes_.push_back(mesh.name);
      Log::Warning("Mesh '" + mesh.name + "' is not closed where it was cut: outline ends up to " +
                       Number(gap) + " apart were joined",
                   "slicer");
    }
  }
  if (loops == 0) return true;
  if (!tessellator_.Tessellate(points_, loopPoints_, loopSizes_, normal, triangles)) {
    Log::Warning(
        "Cannot cut mesh '" + mesh.name + "': its cut face could not be filled; the mesh is left whole",
        "slicer");
    return false;
  }
  DropFlatTriangles(triangles);
  return true;
}

// Collinear outline points can make triangles with no area. Such a triangle a-b-c, c on its
// longest side a-b, goes, and the triangle across a-b is split at c instead (the two trade their
// shared side for one from c), so the cap's edges still meet the outline's and each other's
// exactly. The split halves may be flat in turn.
void MeshCutter::DropFlatTriangles(std::vector<uint32_t>& tris) {
  auto flat = [&](size_t t) {
    const glm::dvec3 a = points_[tris[t]], b = points_[tris[t + 1]], c = points_[tris[t + 2]];
    const double longest = std::max({glm::dot(b - a, b - a), glm::dot(c - b, c - b), glm::dot(a - c, a - c)});
    const glm::dvec3 area = glm::cross(b - a, c - a);
    return glm::dot(area, area) <= kFlat * kFlat * longest * longest;
  };
  flatScratch_.clear();
  for (size_t t = 0; t < tris.size(); t += 3)
    if (flat(t)) flatScratch_.push_back(uint32_t(t));
  if (flatScratch_.empty()) return;

  // Which triangle holds each directed edge.
  FlatMap<uint64_t, uint32_t, KeyHash>& byEdge = edgeTriangle_;
  byEdge.Clear();
  auto key = [](uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; };
  for (size_t t = 0; t < tris.size(); t += 3)
    for (int k = 0; k < 3; ++k)
      *byEdge.TryEmplace(key(tris[t + k], tris[t + (k + 1) % 3])).first = uint32_t(t);
  size_t budget = 4 * tris.size();  // splits that keep making flat halves stop somewhere
  while (!flatScratch_.empty() && budget-- > 0) {
    const uint32_t t = flatScratch_.back();
    flatScratch_.pop_back();
    if (!flat(t)) continue;
    // Turn the triangle so that its longest side is a-b.
    uint32_t a = tris[t], b = tris[t + 1], c = tris[t + 2];
    auto len = [&](uint32_t p, uint32_t q) {
      const glm::vec3 d = points_[q] - points_[p];
      return glm::dot(d, d);
    };
    if (len(b, c) >= len(a, b) && len(b, c) >= len(c, a))
      std::tie(a, b, c) = std::tuple(b, c, a);
    else if (len(c, a) >= len(a, b) && len(c, a) >= len(b, c))
      std::tie(a, b, c) = std::tuple(c, a, b);
    // With nothing across (the side is on the outline, which then touches itself at c) the
    // sliver stays: taking it out would open the cap.
    const uint32_t* across = byEdge.Find(key(b, a));
    if (!across || *across == t) continue;
    const uint32_t u = *across;
    // The map keeps sides that earlier splits took away: check the side is still there.
    int side = 0;
    while (side < 3 && !(tris[u + side] == b && tris[u + (side + 1) % 3] == a)) ++side;
    if (side == 3) continue;
    const uint32_t x = tris[u + (side + 2) % 3];
    // b-a-x becomes b-c-x and c-a-x.
    tris[t] = b, tris[t + 1] = c, tris[t + 2] = x;
    tris[u] = c, tris[u + 1] = a, tris[u + 2] = x;
    for (uint32_t s : {t, u})
      for (int k = 0; k < 3; ++k) *byEdge.TryEmplace(key(tris[s + k], tris[s + (k + 1) % 3])).first = s;
    for (uint32_t s : {t, u})
      if (flat(s)) flatScratch_.push_back(s);
  }
}

// Cap vertices: flat, facing out of the part, UVs projected onto the plane so both caps of a cut
// line up.
void MeshCutter::EmitCap(Side& side, const std::vector<uint32_t>& triangles, glm::vec3 capNormal, bool flip) {
  Mesh& out = side.out;
  const glm::vec3 n = plane_.normal;
  const glm::vec3 helper = std::abs(n.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
  const glm::vec3 u = glm::normalize(glm::cross(n, helper));
  const glm::vec3 v = glm::cross(n, u);
  capVertex_.assign(points_.size(), kNone);
  std::vector<uint32_t>& cap = out.submeshes.back();
  cap.resize(triangles.size());
  for (size_t i = 0; i < triangles.size(); ++i) {
    const uint32_t point = triangles[i];
    uint32_t& slot = capVertex_[point];
    if (slot == kNone) {
      slot = static_cast<uint32_t>(out.positions.size());
      const glm::vec3 p = points_[point];
      out.positions.push_back(p);
      if (side.normals) out.normals.push_back(capNormal);
      if (side.uvs) out.uvs.push_back({glm::dot(p - plane_.point, u), glm::dot(p - plane_.point, v)});
      if (side.colors) out.colors.push_back(glm::vec4(1.0f));
    }
    // Flipping swaps each triangle's last two corners.
    const size_t at = flip && i % 3 != 0 ? (i % 3 == 1 ? i + 1 : i - 1) : i;
    cap[at] = slot;
  }
}

std::optional<MeshCut> CutMesh(const Mesh& mesh, const CutPlane& plane) {
  MeshCutter cutter;
  return cutter.Cut(mesh, plane);
}

}  // namespace engine
