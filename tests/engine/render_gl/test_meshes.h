#pragma once
// Meshes made in the tests: boxes and quads whose triangles face the side their
// cross(b - a, c - a) normal points to, the engine's front-face rule.
#include <memory>

#include <glm/geometric.hpp>

#include "engine/assets/material.h"
#include "engine/assets/mesh.h"

namespace render_test {

// One face: a square of half-sizes u and v around c, facing cross(u, v).
inline void AddFace(engine::Mesh& m, std::vector<uint32_t>& tris, glm::vec3 c, glm::vec3 u, glm::vec3 v,
                    glm::vec4 color = glm::vec4(1)) {
  const auto base = static_cast<uint32_t>(m.positions.size());
  const glm::vec3 n = glm::normalize(glm::cross(u, v));
  const glm::vec3 corners[4] = {c - u - v, c + u - v, c + u + v, c - u + v};
  const glm::vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    m.positions.push_back(corners[i]);
    m.normals.push_back(n);
    m.uvs.push_back(uvs[i]);
    m.colors.push_back(color);
  }
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) tris.push_back(base + i);
}

inline std::shared_ptr<engine::Mesh> Box(glm::vec3 size = glm::vec3(1), glm::vec4 color = glm::vec4(1)) {
  auto m = std::make_shared<engine::Mesh>();
  m->submeshes.emplace_back();
  auto& t = m->submeshes[0];
  const glm::vec3 h = size * 0.5f;
  const glm::vec3 x(h.x, 0, 0), y(0, h.y, 0), z(0, 0, h.z);
  AddFace(*m, t, z, x, y, color);
  AddFace(*m, t, -z, y, x, color);
  AddFace(*m, t, x, y, z, color);
  AddFace(*m, t, -x, z, y, color);
  AddFace(*m, t, y, z, x, color);
  AddFace(*m, t, -y, x, z, color);
  m->RecalculateBounds();
  return m;
}

// A square in the x-y plane facing -z (towards a camera at negative z looking along +z).
inline std::shared_ptr<engine::Mesh> Quad(float size = 1.0f, bool facingCamera = true) {
  auto m = std::make_shared<engine::Mesh>();
  m->submeshes.emplace_back();
  const float h = size * 0.5f;
  if (facingCamera)
    AddFace(*m, m->submeshes[0], glm::vec3(0), glm::vec3(0, h, 0), glm::vec3(h, 0, 0));
  else
    AddFace(*m, m->submeshes[0], glm::vec3(0), glm::vec3(h, 0, 0), glm::vec3(0, h, 0));
  // The image the right way up for a camera looking along +z (x to the right, y up).
  for (size_t i = 0; i < m->positions.size(); ++i)
    m->uvs[i] = {m->positions[i].x / size + 0.5f, 0.5f - m->positions[i].y / size};
  m->RecalculateBounds();
  return m;
}

inline std::shared_ptr<engine::Material> MakeMaterial(glm::vec4 color, std::string shader = "unlit",
                                                      bool transparent = false) {
  auto m = std::make_shared<engine::Material>();
  m->color = color;
  m->shader = std::move(shader);
  m->transparent = transparent;
  m->path = "test/" + m->shader;
  return m;
}

}  // namespace render_test
