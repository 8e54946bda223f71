#pragma once
// Assembles meshes from vertices, triangles and a few solids (boxes, prisms), one submesh per
// material slot. Faces of solids get their own vertices, so their normals stay flat.
#include <cstdint>
#include <span>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/assets/mesh.h"

namespace meshgen {

class MeshBuilder {
 public:
  MeshBuilder(std::string name, int submeshes);

  uint32_t Vertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv, glm::vec4 color);
  glm::vec3 Position(uint32_t vertex) const { return mesh_.positions[vertex]; }
  void Triangle(int submesh, uint32_t a, uint32_t b, uint32_t c);  // counter-clockwise seen from the front
  void Quad(int submesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
  // A flat quad from four corners, counter-clockwise seen from the front.
  void FlatQuad(int submesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color);
  void Box(int submesh, glm::vec3 lo, glm::vec3 hi, glm::vec4 color);
  // A convex outline in the xy plane (counter-clockwise seen from +z) extruded from z0 to z1.
  void Prism(int submesh, std::span<const glm::vec2> outline, float z0, float z1, glm::vec4 color);

  engine::Mesh Build();

 private:
  engine::Mesh mesh_;
};

}  // namespace meshgen
