#include "tools/meshgen/fruit.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "tools/meshgen/mesh_builder.h"

namespace meshgen {
namespace {

constexpr int kSegments = 32;          // around the fruit
constexpr float kRingSpacing = 0.06f;  // along the fruit, at most
constexpr float kPi = glm::pi<float>();

glm::vec4 Mix(glm::vec4 a, glm::vec4 b, float t) {
  return glm::mix(a, b, std::clamp(t, 0.0f, 1.0f));
}

// A point of the fruit's surface.
glm::vec3 Surface(const FruitShape& f, float theta, float z) {
  const float u = std::clamp(z / (f.length * 0.5f), -1.0f, 1.0f);
  const float r = std::max(f.radius(theta, u), 0.0f);
  return {r * std::cos(theta), f.centreY(u) + r * std::sin(theta), z};
}

// The outward normal from the surface's two tangents; at the tips, where the radius vanishes,
// taken just inside so it points along the fruit's axis.
glm::vec3 SurfaceNormal(const FruitShape& f, float theta, float z) {
  const float half = f.length * 0.5f;
  const float zz = std::clamp(z, -half * 0.999f, half * 0.999f);
  const float h = 1e-3f;
  const glm::vec3 dTheta = Surface(f, theta + h, zz) - Surface(f, theta - h, zz);
  const glm::vec3 dz = Surface(f, theta, std::min(zz + h, half)) - Surface(f, theta, std::max(zz - h, -half));
  const glm::vec3 n = glm::cross(dTheta, dz);
  const float len = glm::length(n);
  return len > 1e-12f ? n / len : glm::vec3(0, 0, z > 0 ? 1.0f : -1.0f);
}

// The flat face of a cut at z, facing `facing` (+1 or -1 along z).
void CutFace(MeshBuilder& b, const FruitShape& f, float z, float facing, float zOffset) {
  const glm::vec3 normal(0, 0, facing);
  const float u = z / (f.length * 0.5f);
  const glm::vec3 centre(0.0f, f.centreY(u), z - zOffset);
  const uint32_t c = b.Vertex(centre, normal, {0.5f, 0.5f}, f.flesh);
  uint32_t inner[kSegments + 1], rim[kSegments + 1];
  for (int i = 0; i <= kSegments; ++i) {
    const float theta = 2.0f * kPi * float(i) / kSegments;
    glm::vec3 p = Surface(f, theta, z);
    p.z -= zOffset;
    const glm::vec3 q = centre + (p - centre) * 0.88f;  // where the pith begins
    const glm::vec2 uvP(0.5f + 0.5f * std::cos(theta), 0.5f + 0.5f * std::sin(theta));
    inner[i] = b.Vertex(q, normal, 0.5f + (uvP - 0.5f) * 0.88f, f.flesh);
    rim[i] = b.Vertex(p, normal, uvP, f.pith);
  }
  for (int i = 0; i < kSegments; ++i) {
    if (facing > 0) {
      b.Triangle(1, c, inner[i], inner[i + 1]);
      b.Quad(1, inner[i], rim[i], rim[i + 1], inner[i + 1]);
    } else {
      b.Triangle(1, c, inner[i + 1], inner[i]);
      b.Quad(1, inner[i], inner[i + 1], rim[i + 1], rim[i]);
    }
  }
}

glm::vec4 Shade(glm::vec4 c, float k) {
  return glm::vec4(glm::vec3(c) * k, c.a);
}

glm::vec4 Vec(const std::array<float, 4>& c) {
  return {c[0], c[1], c[2], c[3]};
}

// The shape of a fruit by its model; its colours are the fruit table's (the skin colour is the
// peel's main colour, which each shape patterns in its own way).
FruitShape ShapeOf(const fruit_table::Kind& kind) {
  FruitShape f;
  f.name = kind.model;
  const glm::vec4 skin = Vec(kind.skin);
  f.flesh = Vec(kind.flesh);
  if (kind.model == "apple") {
    f.length = 1.2f;
    f.radius = [](float theta, float u) {
      return 0.6f * std::sqrt(1.0f - u * u) * (1.0f + 0.06f * std::sin(theta));
    };
    f.skin = [skin](float theta, float u) {
      const glm::vec4 blush(0.93f, 0.45f, 0.16f, 1.0f);
      return Mix(skin, blush, 0.3f * (0.5f + 0.5f * std::sin(3.0f * theta + 2.0f * u)) - 0.2f * std::sin(theta));
    };
    f.pith = {0.95f, 0.86f, 0.62f, 1.0f};
  } else if (kind.model == "lime") {
    f.length = 1.1f;
    f.radius = [](float, float u) { return 0.43f * std::pow(std::max(1.0f - u * u, 0.0f), 0.6f); };
    f.skin = [skin](float theta, float) {
      return Mix(skin, glm::vec4(0.42f, 0.74f, 0.2f, 1.0f), 0.5f + 0.5f * std::sin(theta));
    };
    f.pith = {0.93f, 0.97f, 0.82f, 1.0f};
  } else if (kind.model == "pepper") {
    f.length = 1.2f;
    f.radius = [](float theta, float u) {
      return 0.55f * std::pow(std::max(1.0f - u * u * u * u, 0.0f), 0.3f) *
             (1.0f + 0.08f * std::cos(4.0f * theta));
    };
    f.skin = [skin](float theta, float) { return Shade(skin, 0.85f + 0.15f * std::cos(4.0f * theta)); };
    f.pith = {0.3f, 0.62f, 0.22f, 1.0f};
  } else if (kind.model == "banana") {
    f.length = 2.4f;
    f.slices = 8;
    f.radius = [](float theta, float u) {
      return 0.24f * std::pow(std::max(1.0f - u * u, 0.0f), 0.7f) * (1.0f + 0.05f * std::cos(5.0f * theta));
    };
    f.centreY = [](float u) { return 0.3f * (1.0f - u * u); };
    f.skin = [skin](float, float u) {
      const float tip = std::clamp((std::abs(u) - 0.85f) / 0.15f, 0.0f, 1.0f);
      return Mix(skin, glm::vec4(0.35f, 0.25f, 0.1f, 1.0f), tip);
    };
    f.pith = {0.96f, 0.88f, 0.55f, 1.0f};
  } else if (kind.model == "orange") {
    f.length = 1.3f;
    f.radius = [](float theta, float u) {
      return 0.65f * std::sqrt(1.0f - u * u) * (1.0f + 0.01f * std::sin(24.0f * theta));
    };
    f.skin = [skin](float theta, float) { return Shade(skin, 0.95f + 0.05f * std::sin(24.0f * theta)); };
    f.pith = {1.0f, 0.92f, 0.74f, 1.0f};
  } else {
    // A kind with no shape of its own: a round fruit, 1.2 long, its peel a little darker below.
    f.length = 1.2f;
    f.radius = [](float, float u) { return 0.6f * std::sqrt(std::max(1.0f - u * u, 0.0f)); };
    f.skin = [skin](float theta, float) { return Shade(skin, 0.9f + 0.1f * std::sin(theta)); };
    f.pith = Mix(f.flesh, glm::vec4(1.0f), 0.5f);
  }
  return f;
}

}  // namespace

std::vector<FruitShape> GameFruit(const std::vector<fruit_table::Kind>& kinds) {
  std::vector<FruitShape> fruit;
  for (const fruit_table::Kind& kind : kinds) fruit.push_back(ShapeOf(kind));
  return fruit;
}

engine::Mesh FruitSlice(const FruitShape& f, int k) {
  MeshBuilder b("slice" + std::to_string(k), 2);
  const float half = f.length * 0.5f;
  const float thickness = f.length / float(f.slices);
  const float z0 = -half + float(k) * thickness, z1 = z0 + thickness;
  const float centre = f.SliceCentre(k);
  const int rings = std::max(2, int(std::ceil(thickness / kRingSpacing))) + 1;

  std::vector<uint32_t> grid;
  std::vector<bool> tip;  // rings where the radius vanishes (the ends of the fruit)
  for (int j = 0; j < rings; ++j) {
    const float z = z0 + thickness * float(j) / float(rings - 1);
    const float u = z / half;
    tip.push_back(std::abs(u) > 0.9999f);
    for (int i = 0; i <= kSegments; ++i) {
      const float theta = 2.0f * kPi * float(i) / kSegments;
      glm::vec3 p = Surface(f, theta, z);
      p.z -= centre;
      b.Vertex(p, SurfaceNormal(f, theta, z), {float(i) / kSegments, (z + half) / f.length},
               f.skin(theta, u));
    }
  }
  const auto at = [](int i, int j) { return uint32_t(j * (kSegments + 1) + i); };
  for (int j = 0; j + 1 < rings; ++j) {
    for (int i = 0; i < kSegments; ++i) {
      // At a tip one corner pair collapses into a point: one triangle instead of two.
      if (!tip[size_t(j)]) b.Triangle(0, at(i, j), at(i + 1, j), at(i + 1, j + 1));
      if (!tip[size_t(j + 1)]) b.Triangle(0, at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  }
  if (k > 0) CutFace(b, f, z0, -1.0f, centre);
  if (k + 1 < f.slices) CutFace(b, f, z1, 1.0f, centre);
  return b.Build();
}

}  // namespace meshgen
