/*
 * Collects vertices and per-submesh index lists into one mesh. The solids are layered: Box and
 * Prism reduce to FlatQuad, which makes its own vertices and passes them to Quad, which splits
 * into two triangles. All of them append to mesh_, so one mesh can be made of many solids. Build
 * comes last, as it gives the collected mesh away.
 */
#include "tools/meshgen/mesh_builder.h"

#include <glm/geometric.hpp>

namespace meshgen {

MeshBuilder::MeshBuilder(std::string name, int submeshes) {
  mesh_.name = std::move(name);
  mesh_.submeshes.resize(size_t(submeshes));
}

// Appends to the four arrays together, which keeps them equally long, as WriteGlb demands. The
// normal may have any length except zero, since it is normalised here.
uint32_t MeshBuilder::Vertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv, glm::vec4 color) {
  mesh_.positions.push_back(position);
  mesh_.normals.push_back(glm::normalize(normal));
  mesh_.uvs.push_back(uv);
  mesh_.colors.push_back(color);
  return uint32_t(mesh_.positions.size() - 1);
}

void MeshBuilder::Triangle(int submesh, uint32_t a, uint32_t b, uint32_t c) {
  auto& list = mesh_.submeshes[size_t(submesh)];
  list.push_back(a);
  list.push_back(b);
  list.push_back(c);
}

void MeshBuilder::Quad(int submesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Triangle(submesh, a, b, c);
  Triangle(submesh, a, c, d);
}

void MeshBuilder::FlatQuad(int submesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color) {
  // Taken from corner a alone: with b - a along +x and d - a along +y the normal is +z. Corner c
  // has to lie in the same plane for the face to be flat.
  const glm::vec3 n = glm::normalize(glm::cross(b - a, d - a));
  // C++ leaves the order of these four Vertex calls open, but each index reaches its own
  // parameter, so only the numbering can vary and the winding holds.
  Quad(submesh, Vertex(a, n, {0, 0}, color), Vertex(b, n, {1, 0}, color), Vertex(c, n, {1, 1}, color),
       Vertex(d, n, {0, 1}, color));
}

void MeshBuilder::Box(int submesh, glm::vec3 lo, glm::vec3 hi, glm::vec4 color) {
  const auto p = [&](int x, int y, int z) {
    return glm::vec3(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z);
  };
  FlatQuad(submesh, p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1), color);  // +x
  FlatQuad(submesh, p(0, 0, 1), p(0, 1, 1), p(0, 1, 0), p(0, 0, 0), color);  // -x
  FlatQuad(submesh, p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0), color);  // +y
  FlatQuad(submesh, p(0, 0, 1), p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), color);  // -y
  FlatQuad(submesh, p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1), color);  // +z
  FlatQuad(submesh, p(1, 0, 0), p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), color);  // -z
}

// Needs at least three points, and z0 below z1 or the faces turn inside out. Each cap is a fan
// around the average of the points, hence the convex outline. Four points give 2 x 5 cap vertices
// and 4 x 4 side vertices, 26 in all.
void MeshBuilder::Prism(int submesh, std::span<const glm::vec2> outline, float z0, float z1,
                        glm::vec4 color) {
  const size_t n = outline.size();
  glm::vec2 centre(0.0f);
  for (const glm::vec2& p : outline) centre += p;
  centre /= float(n);
  for (int side = 0; side < 2; ++side) {
    const float z = side ? z1 : z0;
    const glm::vec3 normal(0, 0, side ? 1.0f : -1.0f);
    const uint32_t c = Vertex({centre, z}, normal, {0.5f, 0.5f}, color);
    const uint32_t first = uint32_t(mesh_.positions.size());
    for (const glm::vec2& p : outline) Vertex({p, z}, normal, p - centre + 0.5f, color);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t a = first + uint32_t(i), b = first + uint32_t((i + 1) % n);
      // From -z the outline runs clockwise, so the z0 cap winds its triangles in reverse to face
      // outwards.
      if (side)
        Triangle(submesh, c, a, b);
      else
        Triangle(submesh, c, b, a);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const glm::vec2 a = outline[i], b = outline[(i + 1) % n];
    FlatQuad(submesh, {a, z0}, {b, z0}, {b, z1}, {a, z1}, color);
  }
}

engine::Mesh MeshBuilder::Build() {
  mesh_.RecalculateBounds();
  return std::move(mesh_);
}

}  // namespace meshgen
