#include "engine/slicer/mesh_cut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/log/log.h"

namespace engine {
namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

uint64_t EdgeKey(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
}

bool Before(const glm::vec3& a, const glm::vec3& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace

// One part under construction: its mesh and the edges its surface leaves open in the plane.
struct MeshCutter::Side {
  const Mesh& source;
  Mesh& out;
  std::vector<uint32_t>& fromSource;
  std::vector<Edge>& planeEdges;
  bool normals, uvs, colors;

  uint32_t Copy(uint32_t v) {
    uint32_t& slot = fromSource[v];
    if (slot == kNone) {
      slot = static_cast<uint32_t>(out.positions.size());
      out.positions.push_back(source.positions[v]);
      if (normals) out.normals.push_back(source.normals[v]);
      if (uvs) out.uvs.push_back(source.uvs[v]);
      if (colors) out.colors.push_back(source.colors[v]);
    }
    return slot;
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

size_t MeshCutter::CellKeyHash::operator()(const CellKey& k) const {
  return static_cast<size_t>(Mix(uint64_t(k.x) ^ Mix(uint64_t(k.y) ^ Mix(uint64_t(k.z)))));
}

size_t MeshCutter::EdgeKeyHash::operator()(uint64_t k) const {
  return static_cast<size_t>(Mix(k));
}

// The weld grid's cubes are weldDistance_ wide, so a point's neighbours within that distance lie
// in its own cube or the 26 around it.
uint32_t MeshCutter::PointAt(glm::vec3 p) {
  const glm::vec3 g = glm::floor(p / weldDistance_);
  const CellKey cell{int64_t(g.x), int64_t(g.y), int64_t(g.z)};
  for (int64_t dz = -1; dz <= 1; ++dz)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const uint32_t* first = cellFirst_.Find({cell.x + dx, cell.y + dy, cell.z + dz});
        for (uint32_t id = first ? *first : kNone; id != kNone; id = cellNext_[id]) {
          const glm::vec3 d = glm::abs(points_[id] - p);
          if (std::max({d.x, d.y, d.z}) <= weldDistance_) return id;
        }
      }
  const uint32_t id = static_cast<uint32_t>(points_.size());
  points_.push_back(p);
  auto [head, added] = cellFirst_.TryEmplace(cell);
  cellNext_.push_back(added ? kNone : *head);
  *head = id;
  return id;
}

uint32_t MeshCutter::PointOfVertex(uint32_t v) {
  if (sign_[v] != 0) return kNone;
  uint32_t& slot = vertexPoint_[v];
  if (slot == kNone) slot = PointAt(mesh_->positions[v]);
  return slot;
}

// The vertex where the plane crosses edge a-b (one end strictly above, the other strictly below).
// Split vertices (same place, other normal or UV) cross at bit-identical positions because the
// ends are ordered by position, not by index, so the cap still finds them to be one point.
const MeshCutter::Crossing& MeshCutter::CrossingOf(uint32_t a, uint32_t b, Side& up, Side& down) {
  auto [c, added] = crossings_.TryEmplace(EdgeKey(a, b));
  if (!added) return *c;
  const Mesh& m = *mesh_;
  if (Before(m.positions[b], m.positions[a]) || (m.positions[a] == m.positions[b] && b < a)) std::swap(a, b);
  const float t = distance_[a] / (distance_[a] - distance_[b]);
  const glm::vec3 p = glm::mix(m.positions[a], m.positions[b], t);
  c->point = PointAt(p);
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

std::optional<MeshCut> MeshCutter::Cut(const Mesh& mesh, const CutPlane& plane) {
  const size_t n = mesh.positions.size();
  const float normalLength = glm::length(plane.normal);
  if (n == 0 || !(normalLength > 0.0f) || !std::isfinite(normalLength)) return std::nullopt;
  mesh_ = &mesh;
  plane_ = {plane.point, plane.normal / normalLength};

  // Vertices within a hair of the plane count as on it, so a plane through a vertex ring does not
  // make sliver triangles; the hair scales with the mesh's size.
  distance_.resize(n);
  float extent = 0.0f;
  glm::vec3 low = mesh.positions[0], high = mesh.positions[0];
  for (size_t i = 0; i < n; ++i) {
    distance_[i] = glm::dot(mesh.positions[i] - plane_.point, plane_.normal);
    extent = std::max(extent, std::abs(distance_[i]));
    low = glm::min(low, mesh.positions[i]);
    high = glm::max(high, mesh.positions[i]);
  }
  if (!std::isfinite(extent) || !std::isfinite(low.x + low.y + low.z + high.x + high.y + high.z))
    return std::nullopt;
  const float tolerance = extent * 1e-6f;
  const glm::vec3 size = high - low;
  weldDistance_ = std::max({size.x, size.y, size.z, 1e-30f}) * 1e-5f;
  sign_.resize(n);
  size_t aboveOrOn = 0, belowOrOn = 0, on = 0;
  for (size_t i = 0; i < n; ++i) {
    const float d = distance_[i];
    const int8_t s = d > tolerance ? 1 : (d < -tolerance ? -1 : 0);
    sign_[i] = s;
    aboveOrOn += s >= 0;
    belowOrOn += s <= 0;
    on += s == 0;
  }
  if (aboveOrOn == on || belowOrOn == on) return std::nullopt;  // nothing on one side: nothing crosses

  // Check the indices and count what each part gets, so its arrays are allocated once.
  triangleCounts_.assign(mesh.submeshes.size() * 2, 0);
  size_t crossing = 0;
  for (size_t si = 0; si < mesh.submeshes.size(); ++si) {
    const std::vector<uint32_t>& src = mesh.submeshes[si];
    for (size_t t = 0; t + 2 < src.size(); t += 3) {
      const uint32_t v0 = src[t], v1 = src[t + 1], v2 = src[t + 2];
      if (v0 >= n || v1 >= n || v2 >= n) {
        Log::Warning("Cannot cut mesh '" + mesh.name + "': index " + std::to_string(std::max({v0, v1, v2})) +
                         " is past its " + std::to_string(n) + " vertices",
                     "slicer");
        return std::nullopt;
      }
      const int hi = std::max({sign_[v0], sign_[v1], sign_[v2]}),
                lo = std::min({sign_[v0], sign_[v1], sign_[v2]});
      if (hi > 0 && lo < 0) {
        ++crossing;
        triangleCounts_[si * 2] += 2;
        triangleCounts_[si * 2 + 1] += 2;
      } else {
        triangleCounts_[si * 2 + (hi > 0 ? 0 : 1)] += 1;
      }
    }
  }

  MeshCut cut;
  cut.upper = std::make_shared<Mesh>();
  cut.lower = std::make_shared<Mesh>();
  cut.upper->name = mesh.name + " (upper)";
  cut.lower->name = mesh.name + " (lower)";
  const bool normals = mesh.normals.size() == n, uvs = mesh.uvs.size() == n, colors = mesh.colors.size() == n;
  upperFrom_.assign(n, kNone);
  lowerFrom_.assign(n, kNone);
  vertexPoint_.assign(n, kNone);
  upperEdges_.clear();
  lowerEdges_.clear();
  crossings_.Clear();
  cellFirst_.Clear();
  cellNext_.clear();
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

  size_t upperTriangles = 0, lowerTriangles = 0;
  for (size_t si = 0; si < mesh.submeshes.size(); ++si) {
    const std::vector<uint32_t>& src = mesh.submeshes[si];
    std::vector<uint32_t>& upOut = up.out.submeshes[si];
    std::vector<uint32_t>& downOut = down.out.submeshes[si];
    for (size_t t = 0; t + 2 < src.size(); t += 3) {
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
        for (int k = 0; k < 3; ++k) out.push_back(whole->Copy(v[k]));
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
        if (s[k] >= 0) upPoly[upCount++] = {up.Copy(v[k]), PointOfVertex(v[k])};
        if (s[k] <= 0) downPoly[downCount++] = {down.Copy(v[k]), PointOfVertex(v[k])};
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
  if (upperTriangles == 0 || lowerTriangles == 0) return std::nullopt;

  // Caps. Without faces in the plane the lower part's outline is the upper's run backwards (the
  // usual case), and one filling serves both caps.
  Outline(upperEdges_);
  Outline(lowerEdges_);
  upperCap_.clear();
  lowerCap_.clear();
  cut.upperCapLoops = ChainLoops(upperEdges_);
  if (cut.upperCapLoops &&
      !tessellator_.Tessellate(points_, loopPoints_, loopSizes_, -plane_.normal, upperCap_)) {
    Log::Warning("Could not fill the cut face of mesh '" + mesh.name + "'", "slicer");
    upperCap_.clear();
    cut.upperCapLoops = 0;
  }
  EmitCap(up, upperCap_, -plane_.normal, false);
  if (Mirrored(upperEdges_, lowerEdges_)) {
    cut.lowerCapLoops = cut.upperCapLoops;
    EmitCap(down, upperCap_, plane_.normal, true);
  } else {
    cut.lowerCapLoops = ChainLoops(lowerEdges_);
    if (cut.lowerCapLoops &&
        !tessellator_.Tessellate(points_, loopPoints_, loopSizes_, plane_.normal, lowerCap_)) {
      Log::Warning("Could not fill the cut face of mesh '" + mesh.name + "'", "slicer");
      lowerCap_.clear();
      cut.lowerCapLoops = 0;
    }
    EmitCap(down, lowerCap_, plane_.normal, false);
  }

  cut.upper->RecalculateBounds();
  cut.lower->RecalculateBounds();
  mesh_ = nullptr;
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
// many. Outlines that do not close (the source mesh was not closed) are left out.
uint32_t MeshCutter::ChainLoops(const std::vector<Edge>& edges) {
  loopPoints_.clear();
  loopSizes_.clear();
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
    if (closed && loopPoints_.size() - loopStart >= 3)
      loopSizes_.push_back(uint32_t(loopPoints_.size() - loopStart));
    else
      loopPoints_.resize(loopStart);
  }
  return static_cast<uint32_t>(loopSizes_.size());
}

bool MeshCutter::Mirrored(const std::vector<Edge>& upper, const std::vector<Edge>& lower) {
  if (upper.size() != lower.size()) return false;
  mirrorScratch_.resize(lower.size());
  for (size_t i = 0; i < lower.size(); ++i) mirrorScratch_[i] = {lower[i].second, lower[i].first};
  std::sort(mirrorScratch_.begin(), mirrorScratch_.end());
  return mirrorScratch_ == upper;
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
