#pragma once
// View-frustum culling: the six planes of a view-projection matrix and a box test against them.
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/assets/mesh.h"

namespace engine {

// The world-space box that holds `local` once transformed by `m` (for culling and sorting).
Bounds TransformBounds(const Bounds& local, const glm::mat4& m);

struct Frustum {
  // Planes (a, b, c, d) with the inside where a x + b y + c z + d >= 0: left, right, bottom,
  // top, near, far. Normalised, so d is a distance.
  std::array<glm::vec4, 6> planes{};

  static Frustum FromViewProjection(const glm::mat4& viewProjection);
  // Conservative: a box near a corner may pass although it is outside; a box inside never fails.
  bool Intersects(const Bounds& worldBox) const;
};

}  // namespace engine
