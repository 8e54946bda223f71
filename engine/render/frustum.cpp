/*
 * Culls by testing boxes against planes taken from the view-projection matrix. Boxes must be in
 * the space that matrix starts from, which is what TransformBounds is for.
 */
#include "engine/render/frustum.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace engine {

Bounds TransformBounds(const Bounds& local, const glm::mat4& m) {
  Bounds out;
  out.center = glm::vec3(m * glm::vec4(local.center, 1.0f));
  // Each world axis collects the absolute contributions of the three local half-sizes.
  for (int row = 0; row < 3; ++row)
    out.extents[row] = std::abs(m[0][row]) * local.extents.x + std::abs(m[1][row]) * local.extents.y +
                       std::abs(m[2][row]) * local.extents.z;
  return out;
}

Frustum Frustum::FromViewProjection(const glm::mat4& vp) {
  const glm::mat4 t = glm::transpose(vp);  // t[i] is row i of vp
  Frustum f;
  // A clip-space point is inside when -w <= x, y, z <= w; x >= -w becomes (row 3 + row 0) . p >=
  // 0, and so on.
  f.planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (glm::vec4& p : f.planes) {
    const float len = glm::length(glm::vec3(p));
    if (len > 0) p /= len;
  }
  return f;
}

bool Frustum::Intersects(const Bounds& box) const {
  for (const glm::vec4& p : planes) {
    const glm::vec3 n(p);
    // The box's half-size along the normal; it is outside once even its nearest corner is behind
    // the plane.
    const float reach =
        std::abs(n.x) * box.extents.x + std::abs(n.y) * box.extents.y + std::abs(n.z) * box.extents.z;
    if (glm::dot(n, box.center) + p.w + reach < 0) return false;
  }
  return true;
}

}  // namespace engine
