#include "engine/render/geometry_stream.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace engine {

uint32_t PackColor(const glm::vec4& c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16) | (byte(c.a) << 24);
}

void GeometryStream::Clear() {
  vertices_.clear();
  indices_.clear();
  rangeStart_ = 0;
}

IndexRange GeometryStream::EndRange() {
  const IndexRange r{rangeStart_, static_cast<uint32_t>(indices_.size()) - rangeStart_};
  rangeStart_ = static_cast<uint32_t>(indices_.size());
  return r;
}

void GeometryStream::AppendSubmesh(const Mesh& mesh, uint32_t submesh, const glm::mat4& model) {
  if (submesh >= mesh.submeshes.size()) return;
  const std::vector<uint32_t>& tris = mesh.submeshes[submesh];
  const size_t n = mesh.positions.size();
  if (remap_.size() < n) remap_.resize(n, -1);

  // Which vertices the submesh uses, each once, in first-use order.
  const auto first = static_cast<int32_t>(vertices_.size());
  used_.clear();
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    if (tris[i] >= n || tris[i + 1] >= n || tris[i + 2] >= n) continue;
    for (size_t k = i; k < i + 3; ++k)
      if (remap_[tris[k]] < 0) {
        remap_[tris[k]] = first + static_cast<int32_t>(used_.size());
        used_.push_back(tris[k]);
      }
  }

  // Their world-space copies, in one tight loop. Normals stay unnormalised: the fragment
  // shaders normalise after interpolation anyway.
  vertices_.resize(vertices_.size() + used_.size());
  StreamVertex* out = vertices_.data() + first;
  const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
  const bool hasNormals = mesh.normals.size() == n;
  const bool hasUvs = mesh.uvs.size() == n;
  const bool hasColors = mesh.colors.size() == n;
  for (size_t k = 0; k < used_.size(); ++k) {
    const uint32_t v = used_[k];
    const glm::vec3& p = mesh.positions[v];
    out[k].position = glm::vec3(model[0]) * p.x + glm::vec3(model[1]) * p.y + glm::vec3(model[2]) * p.z +
                      glm::vec3(model[3]);
    out[k].normal = hasNormals ? normalMatrix * mesh.normals[v] : glm::vec3(0, 1, 0);
    out[k].uv = hasUvs ? mesh.uvs[v] : glm::vec2(0.0f);
    out[k].color = hasColors ? PackColor(mesh.colors[v]) : 0xffffffffu;
  }

  // A mirroring transform turns the winding over; swapping two corners keeps the outside in front.
  const bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    const uint32_t a = tris[i], b = tris[i + 1], c = tris[i + 2];
    if (a >= n || b >= n || c >= n) continue;
    indices_.push_back(static_cast<uint32_t>(remap_[a]));
    indices_.push_back(static_cast<uint32_t>(remap_[mirrored ? c : b]));
    indices_.push_back(static_cast<uint32_t>(remap_[mirrored ? b : c]));
  }
  for (uint32_t v : used_) remap_[v] = -1;  // the table is all -1 between calls
}

void GeometryStream::AppendBillboard(glm::vec3 center, float size, float rotation, const glm::vec4& color,
                                     glm::vec3 right, glm::vec3 up) {
  const float h = size * 0.5f;
  const float c = std::cos(rotation), s = std::sin(rotation);
  const glm::vec3 r = (right * c + up * s) * h;
  const glm::vec3 u = (up * c - right * s) * h;
  const glm::vec3 facing = glm::cross(right, up);
  const uint32_t packed = PackColor(color);
  const auto base = static_cast<uint32_t>(vertices_.size());
  vertices_.push_back({center - r - u, facing, {0, 1}, packed});
  vertices_.push_back({center + r - u, facing, {1, 1}, packed});
  vertices_.push_back({center + r + u, facing, {1, 0}, packed});
  vertices_.push_back({center - r + u, facing, {0, 0}, packed});
  for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) indices_.push_back(base + i);
}

void GeometryStream::Reserve(size_t vertices, size_t indices) {
  vertices_.reserve(vertices);
  indices_.reserve(indices);
}

void GeometryStream::AppendQuad(const glm::vec3 (&corners)[4], const glm::vec4 (&colors)[4]) {
  const glm::vec3 facing = glm::cross(corners[1] - corners[0], corners[3] - corners[0]);
  const float length = glm::length(facing);
  const glm::vec3 normal = length > 1e-12f ? facing / length : glm::vec3(0, 1, 0);
  const auto base = static_cast<uint32_t>(vertices_.size());
  for (int i = 0; i < 4; ++i) vertices_.push_back({corners[i], normal, {0.5f, 0.5f}, PackColor(colors[i])});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
}

void GeometryStream::AppendRibbon(std::span<const glm::vec3> points, std::span<const float> widths,
                                  std::span<const glm::vec4> colors, glm::vec3 cameraPosition) {
  const size_t n = std::min({points.size(), widths.size(), colors.size()});
  if (n < 2) return;
  const auto base = static_cast<uint32_t>(vertices_.size());
  glm::vec3 lastSide(0.0f);
  for (size_t i = 0; i < n; ++i) {
    const glm::vec3 along = points[std::min(i + 1, n - 1)] - points[i > 0 ? i - 1 : 0];
    const glm::vec3 toCamera = cameraPosition - points[i];
    glm::vec3 side = glm::cross(along, toCamera);
    const float len = glm::length(side);
    // A segment pointing at the camera has no side of its own; it keeps its neighbour's.
    side = len > 1e-9f ? side / len : (i > 0 ? lastSide : glm::vec3(0, 1, 0));
    lastSide = side;
    const glm::vec3 half = side * (widths[i] * 0.5f);
    const glm::vec3 facing =
        len > 0 && glm::length(toCamera) > 0 ? glm::normalize(toCamera) : glm::vec3(0, 0, -1);
    const uint32_t packed = PackColor(colors[i]);
    vertices_.push_back({points[i] - half, facing, {0.5f, 0.0f}, packed});
    vertices_.push_back({points[i] + half, facing, {0.5f, 1.0f}, packed});
  }
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const uint32_t a = base + 2 * i, b = a + 1, c = a + 2, d = a + 3;
    for (uint32_t v : {a, b, c, b, d, c}) indices_.push_back(v);
  }
}

void GeometryStream::AppendScreenQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax,
                                      const glm::vec4& color) {
  const uint32_t packed = PackColor(color);
  const auto base = static_cast<uint32_t>(vertices_.size());
  const glm::vec3 facing(0, 0, -1);
  vertices_.push_back({{min.x, min.y, 0}, facing, {uvMin.x, uvMin.y}, packed});
  vertices_.push_back({{max.x, min.y, 0}, facing, {uvMax.x, uvMin.y}, packed});
  vertices_.push_back({{max.x, max.y, 0}, facing, {uvMax.x, uvMax.y}, packed});
  vertices_.push_back({{min.x, max.y, 0}, facing, {uvMin.x, uvMax.y}, packed});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + i);
}

}  // namespace engine
