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

// The clamp matters for the apple's skin, whose t falls to -0.2 at theta pi/2 and u 0; unclamped,
// the colour would overshoot past red.
glm::vec4 Mix(glm::vec4 a, glm::vec4 b, float t) {
  return glm::mix(a, b, std::clamp(t, 0.0f, 1.0f));
}

// A point of the fruit's surface.
glm::vec3 Surface(const FruitShape& f, float theta, float z) {
  // Rounding can carry z slightly past a tip, and sqrt(1 - u * u) in the apple and orange would
  // then be NaN, which the max on the next line would let through.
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
  // Central differences around the point. The order of the cross product makes the normal point
  // outward: at theta 0 these tangents run along +y and +z, and y cross z is +x.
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
  // One more than kSegments: the last point repeats the first position, so the loops below can use
  // i + 1 without wrapping.
  uint32_t inner[kSegments + 1], rim[kSegments + 1];
  for (int i = 0; i <= kSegments; ++i) {
    const float theta = 2.0f * kPi * float(i) / kSegments;
    glm::vec3 p = Surface(f, theta, z);
    p.z -= zOffset;
    const glm::vec3 q = centre + (p - centre) * 0.88f;  // where the pith begins
    const glm::vec2 uvP(0.5f + 0.5f * std::cos(theta), 0.5f + 0.5f * std::sin(theta));
    // Flesh colour at the centre and here keeps the inner disc even; the blend to pith happens in
    // the outer 12 percent.
    inner[i] = b.Vertex(q, normal, 0.5f + (uvP - 0.5f) * 0.88f, f.flesh);
    rim[i] = b.Vertex(p, normal, uvP, f.pith);
  }
  for (int i = 0; i < kSegments; ++i) {
    // The winding flips with the facing, so the triangles run counter-clockwise when seen from the
    // side the face looks towards.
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

// A tapering stalk from `foot` along `axis` (unit), bending towards `side` (unit, across it):
// rings of six, closed at its end.
void Stalk(MeshBuilder& b, glm::vec3 foot, glm::vec3 axis, glm::vec3 side, const FruitShape::Stem& st) {
  constexpr int kSides = 6, kRings = 4;
  const glm::vec3 across = glm::normalize(glm::cross(axis, side));
  uint32_t ring[kRings][kSides + 1];
  glm::vec3 centre[kRings];
  for (int j = 0; j < kRings; ++j) {
    const float t = float(j) / float(kRings - 1);
    centre[j] = foot + axis * (st.length * t) + side * (st.bend * t * t);
    const float r = st.radius * (1.0f - 0.35f * t);
    for (int i = 0; i <= kSides; ++i) {
      const float a = 2.0f * kPi * float(i) / kSides;
      const glm::vec3 n = side * std::cos(a) + across * std::sin(a);
      ring[j][i] = b.Vertex(centre[j] + n * r, n, {float(i) / kSides, t}, Shade(st.color, 0.85f + 0.15f * t));
    }
  }
  for (int j = 0; j + 1 < kRings; ++j)
    for (int i = 0; i < kSides; ++i) b.Quad(0, ring[j][i], ring[j][i + 1], ring[j + 1][i + 1], ring[j + 1][i]);
  const uint32_t base = b.Vertex(centre[0], -axis, {0.5f, 0.0f}, st.color);
  for (int i = 0; i < kSides; ++i) b.Triangle(0, ring[0][i + 1], ring[0][i], base);
  const glm::vec3 endAxis = glm::normalize(centre[kRings - 1] - centre[kRings - 2]);
  const uint32_t tip = b.Vertex(centre[kRings - 1], endAxis, {0.5f, 1.0f}, st.color);
  for (int i = 0; i < kSides; ++i) b.Triangle(0, ring[kRings - 1][i], ring[kRings - 1][i + 1], tip);
}

// A leaf: a pointed oval from `foot` along `along`, curling up towards `up` (both unit), seen
// from both sides.
void Leaf(MeshBuilder& b, glm::vec3 foot, glm::vec3 along, glm::vec3 up, float length, float width,
          glm::vec4 color) {
  constexpr int kSteps = 6;
  const glm::vec3 across = glm::normalize(glm::cross(up, along));
  // The two faces share the rim's positions (and a thin gap along the middle), so the leaf is
  // a closed solid that a cut through the fruit can cut too.
  for (int side = 0; side < 2; ++side) {
    const glm::vec3 normal = side ? -up : up;
    uint32_t mid[kSteps + 1], left[kSteps + 1], right[kSteps + 1];
    for (int k = 0; k <= kSteps; ++k) {
      const float t = float(k) / kSteps;
      const float w = width * 0.5f * std::sin(kPi * t) * (1.0f - 0.3f * t);
      const glm::vec3 c = foot + along * (length * t) + up * (0.25f * length * t * t);
      const glm::vec4 vein = Shade(color, 1.1f), edge = Shade(color, side ? 0.75f : 0.95f);
      const float thick = side ? -0.04f * w : 0.0f;
      mid[k] = b.Vertex(c + up * thick, normal, {0.5f, t}, vein);
      left[k] = b.Vertex(c - across * w + up * (0.15f * w), normal, {0.0f, t}, edge);
      right[k] = b.Vertex(c + across * w + up * (0.15f * w), normal, {1.0f, t}, edge);
    }
    for (int k = 0; k < kSteps; ++k) {
      if (side == 0) {
        b.Quad(0, mid[k], left[k], left[k + 1], mid[k + 1]);
        b.Quad(0, mid[k], mid[k + 1], right[k + 1], right[k]);
      } else {
        b.Quad(0, mid[k], mid[k + 1], left[k + 1], left[k]);
        b.Quad(0, mid[k], right[k], right[k + 1], mid[k + 1]);
      }
    }
  }
}

// The stalk, its leaf and sepals on slice k, if they belong there.
void AddStem(MeshBuilder& b, const FruitShape& f, int k, float centre) {
  const FruitShape::Stem& st = f.stem;
  if (st.where == FruitShape::Stem::Where::None) return;
  glm::vec3 foot, axis, side;
  if (st.where == FruitShape::Stem::Where::Top) {
    if (k != f.slices / 2) return;
    const float z = f.SliceCentre(k);
    foot = Surface(f, kPi * 0.5f, z) - glm::vec3(0, st.radius, centre);
    axis = {0, 1, 0};
    side = {1, 0, 0};
  } else {
    if (k != 0) return;
    const float half = f.length * 0.5f;
    foot = glm::vec3(0.0f, f.centreY(-1.0f), -half + 0.02f - centre);
    axis = {0, 0, -1};
    side = {0, 1, 0};
  }
  if (st.calyx > 0.0f) {
    // Sepals: a flat star around the stalk's foot, lying on the skin.
    constexpr int kPoints = 5;
    const glm::vec3 across = glm::normalize(glm::cross(axis, side));
    const uint32_t c = b.Vertex(foot + axis * 0.012f, axis, {0.5f, 0.5f}, st.leafColor);
    uint32_t rim[2 * kPoints + 1];
    for (int i = 0; i <= 2 * kPoints; ++i) {
      const float a = kPi * float(i) / kPoints;
      const float r = i % 2 ? st.calyx * 0.35f : st.calyx;
      const glm::vec3 p = foot + (side * std::cos(a) + across * std::sin(a)) * r - axis * (0.15f * r * r / st.calyx);
      rim[i] = b.Vertex(p, axis, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}, Shade(st.leafColor, 0.9f));
    }
    for (int i = 0; i < 2 * kPoints; ++i) b.Triangle(0, c, rim[i + 1], rim[i]);
    const uint32_t under = b.Vertex(foot - axis * 0.01f, -axis, {0.5f, 0.5f}, st.leafColor);
    uint32_t rimUnder[2 * kPoints + 1];
    for (int i = 0; i <= 2 * kPoints; ++i)
      rimUnder[i] = b.Vertex(b.Position(rim[i]), -axis, {0.5f, 0.5f}, Shade(st.leafColor, 0.7f));
    for (int i = 0; i < 2 * kPoints; ++i) b.Triangle(0, under, rimUnder[i], rimUnder[i + 1]);
  }
  Stalk(b, foot, axis, side, st);
  if (st.leafLength > 0.0f) {
    const glm::vec3 leafFoot = foot + axis * (st.length * 0.45f) + side * (st.bend * 0.2f);
    // Out to the side and a little up, its face turned half towards the near end (-z), where
    // the player looks from.
    const glm::vec3 toNear = glm::normalize(glm::cross(axis, side));
    const glm::vec3 along = glm::normalize(-side * 0.85f + axis * 0.3f);
    const glm::vec3 up = glm::normalize(axis * 0.6f + toNear * 0.8f - along * glm::dot(axis * 0.6f + toNear * 0.8f, along));
    Leaf(b, leafFoot, along, up, st.leafLength, st.leafWidth, st.leafColor);
  }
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
    f.stem.where = FruitShape::Stem::Where::Top;
    f.stem.length = 0.26f;
    f.stem.radius = 0.035f;
    f.stem.bend = 0.06f;
    f.stem.leafLength = 0.5f;
    f.stem.leafWidth = 0.26f;
    f.stem.leafColor = {0.25f, 0.62f, 0.18f, 1.0f};
  } else if (kind.model == "lime") {
    f.length = 1.1f;
    f.radius = [](float, float u) { return 0.43f * std::pow(std::max(1.0f - u * u, 0.0f), 0.6f); };
    f.skin = [skin](float theta, float) {
      return Mix(skin, glm::vec4(0.42f, 0.74f, 0.2f, 1.0f), 0.5f + 0.5f * std::sin(theta));
    };
    f.pith = {0.93f, 0.97f, 0.82f, 1.0f};
    f.stem.where = FruitShape::Stem::Where::Top;
    f.stem.length = 0.1f;
    f.stem.radius = 0.03f;
    f.stem.color = {0.45f, 0.5f, 0.2f, 1.0f};
    f.stem.leafLength = 0.4f;
    f.stem.leafWidth = 0.2f;
    f.stem.leafColor = {0.2f, 0.5f, 0.14f, 1.0f};
  } else if (kind.model == "pepper") {
    f.length = 1.2f;
    // A bell: broad shoulders at the stalk's end (near, -z), four deep lobes, narrowing towards
    // the blossom end, where the lobes stand out as four bumps.
    f.radius = [](float theta, float u) {
      const float body = std::pow(std::max(1.0f - u * u * u * u, 0.0f), 0.3f);
      const float taper = 1.0f - 0.16f * (u + 1.0f) * 0.5f;
      const float lobes = 1.0f + (0.1f + 0.06f * std::max(u, 0.0f)) * std::cos(4.0f * theta);
      return 0.56f * body * taper * lobes;
    };
    f.skin = [skin](float theta, float) { return Shade(skin, 0.8f + 0.2f * std::cos(4.0f * theta)); };
    f.pith = {0.3f, 0.62f, 0.22f, 1.0f};
    f.stem.where = FruitShape::Stem::Where::NearTip;
    f.stem.length = 0.22f;
    f.stem.radius = 0.07f;
    f.stem.bend = 0.08f;
    f.stem.color = {0.36f, 0.5f, 0.2f, 1.0f};
    f.stem.calyx = 0.16f;
    f.stem.leafColor = {0.22f, 0.42f, 0.14f, 1.0f};
  } else if (kind.model == "banana") {
    f.length = 2.4f;
    f.slices = 8;
    // Five flat faces with ridges between them (a pentagon rounded a little), thick in the
    // middle and drawn out into a long neck at the far end, bent into an arc.
    f.radius = [](float theta, float u) {
      const float sector = 2.0f * kPi / 5.0f;
      const float a = std::fmod(theta + 4.0f * kPi, sector) - sector * 0.5f;
      const float pentagon = std::cos(sector * 0.5f) / std::cos(a);
      const float neck = u > 0.0f ? std::pow(std::max(1.0f - u * u, 0.0f), 0.9f) : std::pow(std::max(1.0f - u * u, 0.0f), 0.5f);
      return 0.25f * neck * (0.35f + 0.65f * pentagon);
    };
    f.centreY = [](float u) { return 0.34f * (1.0f - u * u); };
    f.skin = [skin](float theta, float u) {
      const float blossom = std::clamp((-u - 0.88f) / 0.12f, 0.0f, 1.0f);
      const float neck = std::clamp((u - 0.8f) / 0.2f, 0.0f, 1.0f);
      const float sector = 2.0f * kPi / 5.0f;
      const float ridge = std::abs(std::fmod(theta + 4.0f * kPi, sector) - sector * 0.5f) / (sector * 0.5f);
      glm::vec4 c = Shade(skin, 0.88f + 0.12f * ridge);
      c = Mix(c, glm::vec4(0.55f, 0.62f, 0.22f, 1.0f), neck);
      return Mix(c, glm::vec4(0.22f, 0.16f, 0.08f, 1.0f), blossom);
    };
    f.pith = {0.96f, 0.88f, 0.55f, 1.0f};
  } else if (kind.model == "orange") {
    f.length = 1.3f;
    f.radius = [](float theta, float u) {
      return 0.65f * std::sqrt(1.0f - u * u) * (1.0f + 0.01f * std::sin(24.0f * theta));
    };
    f.skin = [skin](float theta, float) { return Shade(skin, 0.95f + 0.05f * std::sin(24.0f * theta)); };
    f.pith = {1.0f, 0.92f, 0.74f, 1.0f};
    f.stem.where = FruitShape::Stem::Where::Top;
    f.stem.length = 0.08f;
    f.stem.radius = 0.035f;
    f.stem.color = {0.4f, 0.42f, 0.18f, 1.0f};
    f.stem.calyx = 0.12f;
    f.stem.leafLength = 0.5f;
    f.stem.leafWidth = 0.24f;
    f.stem.leafColor = {0.2f, 0.52f, 0.16f, 1.0f};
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
  AddStem(b, f, k, centre);
  if (k > 0) CutFace(b, f, z0, -1.0f, centre);
  if (k + 1 < f.slices) CutFace(b, f, z1, 1.0f, centre);
  return b.Build();
}

}  // namespace meshgen
