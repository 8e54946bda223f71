/*
 * Collects world-space and screen-space shapes as triangles in one shared vertex array and one
 * shared index array. Each append notes the current vertex count as its base, has Grow claim room,
 * then writes vertices and indices through the returned pointers, with indices counted from the
 * start of the whole stream. EndRange cuts off the indices added since the last cut, so several
 * appends can form one range. Clear resets the counts for the next round and keeps the storage.
 */
#include "engine/render/geometry_stream.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace engine {

// Red lands in the lowest byte and alpha in the highest. Adding 0.5 rounds to nearest: 0.5 becomes
// 127.5 + 0.5 = 128.
uint32_t PackColor(const glm::vec4& c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16) | (byte(c.a) << 24);
}

void GeometryStream::Clear() {
  vertexCount_ = indexCount_ = 0;
  rangeStart_ = 0;
}

// Ranges adjoin: the next one starts where this one ends. With nothing appended since the last
// call the count is 0.
IndexRange GeometryStream::EndRange() {
  const IndexRange r{rangeStart_, static_cast<uint32_t>(indexCount_) - rangeStart_};
  rangeStart_ = static_cast<uint32_t>(indexCount_);
  return r;
}

void GeometryStream::AppendSubmesh(const Mesh& mesh, uint32_t submesh, const glm::mat4& model) {
  if (submesh >= mesh.submeshes.size()) return;
  const std::vector<uint32_t>& tris = mesh.submeshes[submesh];
  const size_t n = mesh.positions.size();
  // Maps a mesh vertex to its place in the stream, -1 meaning not copied yet. It grows to the
  // largest mesh seen and never shrinks.
  if (remap_.size() < n) remap_.resize(n, -1);

  // Which vertices the submesh uses, each once, in first-use order.
  const auto first = static_cast<int32_t>(vertexCount_);
  used_.clear();
  size_t kept = 0;  // triangles
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    // A triangle with an index outside the mesh is dropped whole. The index loop further down must
    // skip exactly the same ones, because `kept` decides how much index room is claimed.
    if (tris[i] >= n || tris[i + 1] >= n || tris[i + 2] >= n) continue;
    ++kept;
    for (size_t k = i; k < i + 3; ++k)
      if (remap_[tris[k]] < 0) {
        // Positions count from the start of the stream: with 10 vertices already there, a first
        // triangle 7, 3, 5 maps to 10, 11, 12, and a later use of 3 finds 11 again.
        remap_[tris[k]] = first + static_cast<int32_t>(used_.size());
        used_.push_back(tris[k]);
      }
  }

  // Their world-space copies, in one tight loop. Normals stay unnormalised: the fragment
  // shaders normalise after interpolation anyway.
  uint32_t* idx = nullptr;
  StreamVertex* out = Grow(used_.size(), 3 * kept, idx);
  // The inverse transpose keeps normals perpendicular to their surface under uneven scaling, where
  // the model matrix itself would tilt them.
  const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
  // An attribute counts only when it has one entry per position; otherwise its default is used:
  // normal up, uv zero, opaque white.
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
    *idx++ = static_cast<uint32_t>(remap_[a]);
    *idx++ = static_cast<uint32_t>(remap_[mirrored ? c : b]);
    *idx++ = static_cast<uint32_t>(remap_[mirrored ? b : c]);
  }
  // Resets only the entries this call touched, so a small submesh of a big mesh stays cheap.
  for (uint32_t v : used_) remap_[v] = -1;  // the table is all -1 between calls
}

// Moves the counts on, so callers must read their base index before calling. The pointers hold
// only until the storage next grows, and the claimed elements may carry old data, so every one has
// to be written.
StreamVertex* GeometryStream::Grow(size_t vertices, size_t indices, uint32_t*& indicesOut) {
  // The storage only grows (by doubling, so a steady frame finds the room there) and is written
  // in place: a shape pays one check, and no element is made twice.
  if (vertexCount_ + vertices > vertices_.size())
    vertices_.resize(std::max(vertices_.size() * 2, vertexCount_ + vertices));
  if (indexCount_ + indices > indices_.size()) indices_.resize(std::max(indices_.size() * 2, indexCount_ + indices));
  StreamVertex* out = vertices_.data() + vertexCount_;
  indicesOut = indices_.data() + indexCount_;
  vertexCount_ += vertices;
  indexCount_ += indices;
  return out;
}

void GeometryStream::AppendBillboard(glm::vec3 center, float size, float rotation, const glm::vec4& color,
                                     glm::vec3 right, glm::vec3 up) {
  const float h = size * 0.5f;
  glm::vec3 r = right * h, u = up * h;
  if (rotation != 0.0f) {  // flying particles never turn: no sine or cosine for them
    const float c = std::cos(rotation), s = std::sin(rotation);
    // The angle is in radians and turns right towards up: a quarter turn makes r = up * h and u =
    // -right * h.
    r = (right * c + up * s) * h;
    u = (up * c - right * s) * h;
  }
  const glm::vec3 facing = glm::cross(right, up);
  const uint32_t packed = PackColor(color);
  const auto base = static_cast<uint32_t>(vertexCount_);
  uint32_t* idx = nullptr;
  StreamVertex* out = Grow(4, 6, idx);
  out[0] = {center - r - u, facing, {0, 1}, packed};
  out[1] = {center + r - u, facing, {1, 1}, packed};
  out[2] = {center + r + u, facing, {1, 0}, packed};
  out[3] = {center - r + u, facing, {0, 0}, packed};
  // These triangles run round the corners in the opposite direction to the order they are listed
  // in.
  for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) *idx++ = base + i;
}

// The arguments are totals for the stream, not extra room. It resizes instead of reserving because
// Grow measures free room by size().
void GeometryStream::Reserve(size_t vertices, size_t indices) {
  if (vertices > vertices_.size()) vertices_.resize(vertices);
  if (indices > indices_.size()) indices_.resize(indices);
}

// Corners go round the quad in order. The normal comes from the two edges at corner 0, or is up
// when they span no area, and every corner samples the texture's centre.
void GeometryStream::AppendQuad(const glm::vec3 (&corners)[4], const glm::vec4 (&colors)[4]) {
  const glm::vec3 facing = glm::cross(corners[1] - corners[0], corners[3] - corners[0]);
  const float length = glm::length(facing);
  const glm::vec3 normal = length > 1e-12f ? facing / length : glm::vec3(0, 1, 0);
  const auto base = static_cast<uint32_t>(vertexCount_);
  uint32_t* idx = nullptr;
  StreamVertex* out = Grow(4, 6, idx);
  for (int i = 0; i < 4; ++i) out[i] = {corners[i], normal, {0.5f, 0.5f}, PackColor(colors[i])};
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) *idx++ = base + i;
}

namespace {

// The side of a strip at point i of n: across the way it runs there and across the line of
// sight; a segment pointing at the camera has no side of its own and keeps its neighbour's.
glm::vec3 StripSide(const glm::vec3* points, size_t i, size_t n, glm::vec3 toCamera, glm::vec3 lastSide, float* length) {
  // Spans both neighbours, or the single one at an end: of 4 points, point 0 uses 1 - 0, point 2
  // uses 3 - 1 and point 3 uses 3 - 2.
  const glm::vec3 along = points[std::min(i + 1, n - 1)] - points[i > 0 ? i - 1 : 0];
  const glm::vec3 side = glm::cross(along, toCamera);
  const float len = glm::length(side);
  *length = len;
  return len > 1e-9f ? side / len : (i > 0 ? lastSide : glm::vec3(0, 1, 0));
}

// Point i owns vertices 2i and 2i + 1 after the base. With base 10 and 3 points this gives 10 11
// 12, 11 13 12, then 12 13 14, 13 15 14: 6 * (n - 1) indices, as claimed by the callers.
void StripIndices(uint32_t base, size_t n, uint32_t* idx) {
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const uint32_t a = base + 2 * i, b = a + 1, c = a + 2, d = a + 3;
    for (uint32_t v : {a, b, c, b, d, c}) *idx++ = v;
  }
}

}  // namespace

void GeometryStream::AppendRibbon(std::span<const glm::vec3> points, std::span<const float> widths,
                                  std::span<const glm::vec4> colors, glm::vec3 cameraPosition) {
  // The shortest span decides; surplus entries in the others are ignored.
  const size_t n = std::min({points.size(), widths.size(), colors.size()});
  if (n < 2) return;
  const auto base = static_cast<uint32_t>(vertexCount_);
  uint32_t* idx = nullptr;
  StreamVertex* out = Grow(2 * n, 6 * (n - 1), idx);
  glm::vec3 side(0.0f);
  for (size_t i = 0; i < n; ++i) {
    const glm::vec3 toCamera = cameraPosition - points[i];
    float len = 0.0f;
    side = StripSide(points.data(), i, n, toCamera, side, &len);
    const glm::vec3 half = side * (widths[i] * 0.5f);
    const glm::vec3 facing =
        len > 0 && glm::length(toCamera) > 0 ? glm::normalize(toCamera) : glm::vec3(0, 0, -1);
    const uint32_t packed = PackColor(colors[i]);
    *out++ = {points[i] - half, facing, {0.5f, 0.0f}, packed};
    *out++ = {points[i] + half, facing, {0.5f, 1.0f}, packed};
  }
  StripIndices(base, n, idx);
}

void GeometryStream::AppendTrail(std::span<const glm::vec3> points, float width, const glm::vec4& color,
                                 glm::vec3 cameraPosition) {
  const size_t n = points.size();
  if (n < 2) return;
  const auto base = static_cast<uint32_t>(vertexCount_);
  uint32_t* idx = nullptr;
  StreamVertex* out = Grow(2 * n, 6 * (n - 1), idx);
  // The particle shader reads no normal: one for the whole strip, towards the camera from its head.
  const glm::vec3 toHead = cameraPosition - points[n - 1];
  const float headDistance = glm::length(toHead);
  const glm::vec3 facing = headDistance > 0.0f ? toHead / headDistance : glm::vec3(0, 0, -1);
  // Alpha is left at 0 here so that each point's own alpha can be OR-ed in below.
  const uint32_t rgb = PackColor({glm::vec3(color), 0.0f});
  // At least two points are certain here, so the division is never by zero.
  const float halfHead = width * 0.5f, span = 1.0f / static_cast<float>(n - 1);
  glm::vec3 side(0, 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const glm::vec3 p = points[i];
    const glm::vec3 along = points[i + 1 < n ? i + 1 : n - 1] - points[i > 0 ? i - 1 : 0];
    const glm::vec3 across = glm::cross(along, cameraPosition - p);
    const float length2 = glm::dot(across, across);
    if (length2 > 1e-18f) side = across * (1.0f / std::sqrt(length2));  // else its neighbour's, as a ribbon
    const float t = static_cast<float>(i) * span;  // 0 at the tail, 1 at the head
    // Tapers towards the tail. Width 2 over 3 points gives half-widths 0.5, 0.75 and 1, while an
    // alpha of 1 fades to 0.25, 0.625 and 1.
    const glm::vec3 half = side * (halfHead * (0.5f + 0.5f * t));
    const float alpha = std::clamp(color.a * (0.25f + 0.75f * t), 0.0f, 1.0f);
    const uint32_t packed = rgb | (static_cast<uint32_t>(alpha * 255.0f + 0.5f) << 24);
    out[0] = {p - half, facing, {0.5f, 0.0f}, packed};
    out[1] = {p + half, facing, {0.5f, 1.0f}, packed};
    out += 2;
  }
  StripIndices(base, n, idx);
}

// Coordinates go in as given, with z at 0 and no transform; uvMin belongs to the min corner and
// uvMax to the max corner.
void GeometryStream::AppendScreenQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax,
                                      const glm::vec4& color) {
  const uint32_t packed = PackColor(color);
  const auto base = static_cast<uint32_t>(vertexCount_);
  const glm::vec3 facing(0, 0, -1);
  uint32_t* idx = nullptr;
  StreamVertex* out = Grow(4, 6, idx);
  out[0] = {{min.x, min.y, 0}, facing, {uvMin.x, uvMin.y}, packed};
  out[1] = {{max.x, min.y, 0}, facing, {uvMax.x, uvMin.y}, packed};
  out[2] = {{max.x, max.y, 0}, facing, {uvMax.x, uvMax.y}, packed};
  out[3] = {{min.x, max.y, 0}, facing, {uvMin.x, uvMax.y}, packed};
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) *idx++ = base + i;
}

}  // namespace engine
