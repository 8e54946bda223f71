#pragma once
// Fills the outlines of a cut face with triangles. The outlines are closed loops of points in one
// plane; several loops may nest (a hollow object gives a ring: an outer loop and a hole) or stand
// apart (a concave object cut through two lobes). Filling follows the non-zero winding rule, so the
// loops' own orientation, which a closed mesh makes consistent, says what is inside.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

typedef struct GLUtesselator GLUtesselator;

namespace engine {

class CapTessellator {
 public:
  CapTessellator();
  ~CapTessellator();
  CapTessellator(const CapTessellator&) = delete;
  CapTessellator& operator=(const CapTessellator&) = delete;

  // Appends triangles (three indices into `points` each, in any winding) to `triangles`. Where
  // outlines cross, the crossing point is appended to `points`. `loops` holds indices into
  // `points`, loop after loop; loopSizes how many belong to each. False when the outlines could
  // not be filled (what was appended then is incomplete).
  bool Tessellate(std::vector<glm::vec3>& points, std::span<const uint32_t> loops,
                  std::span<const uint32_t> loopSizes, glm::vec3 normal, std::vector<uint32_t>& triangles);

 private:
  GLUtesselator* tess_ = nullptr;
  std::vector<double> coords_;  // GLU keeps pointers into this until the polygon ends
};

}  // namespace engine
