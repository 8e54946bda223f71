/*
 * Derives a mesh's triangle count, bounds and normals from its positions and index lists, trusting
 * each index to lie within the positions.
 */
#include "engine/assets/mesh.h"

#include <glm/geometric.hpp>

namespace engine {

size_t Mesh::triangleCount() const {
  size_t n = 0;
  for (const auto& s : submeshes) n += s.size() / 3;
  return n;
}

void Mesh::RecalculateBounds() {
  if (positions.empty()) {
    bounds = {};
    return;
  }
  glm::vec3 lo = positions[0], hi = positions[0];
  for (const glm::vec3& p : positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  bounds.center = (lo + hi) * 0.5f;
  bounds.extents = (hi - lo) * 0.5f;
  MarkChanged();
}

void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), glm::vec3(0.0f));
  for (const auto& s : submeshes) {
    for (size_t i = 0; i + 2 < s.size(); i += 3) {
      const glm::vec3& a = positions[s[i]];
      const glm::vec3& b = positions[s[i + 1]];
      const glm::vec3& c = positions[s[i + 2]];
      // Left unnormalised: its length is twice the triangle's area, so a large face bends a shared
      // vertex's normal more than a small one.
      const glm::vec3 n = glm::cross(b - a, c - a);
      normals[s[i]] += n;
      normals[s[i + 1]] += n;
      normals[s[i + 2]] += n;
    }
  }
  for (glm::vec3& n : normals) {
    const float len = glm::length(n);
    // A vertex no triangle uses, or whose faces cancel out, has no direction; it points up rather
    // than dividing by zero.
    n = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
  }
  MarkChanged();
}

}  // namespace engine
