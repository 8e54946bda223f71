#include "engine/slicer/mesh_cut.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "engine/log/log.h"
#include "engine/render/gltf_loader.h"
#include "engine/serial/asset.h"
#include "tests/engine/slicer/shapes.h"

namespace {

using engine::CutPlane;
using engine::Mesh;

size_t Cap(const Mesh& m) {
  return m.submeshes.size() - 1;
}

// Every vertex of the cap lies in the plane, and the cap faces out of its part.
void ExpectCapInPlane(const Mesh& part, const CutPlane& plane, float facing) {
  const glm::vec3 n = glm::normalize(plane.normal);
  const auto& cap = part.submeshes[Cap(part)];
  ASSERT_FALSE(cap.empty());
  glm::dvec3 sum(0.0);
  for (size_t i = 0; i < cap.size(); i += 3) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(glm::dot(part.positions[cap[i + k]] - plane.point, n), 0.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(part.normals[cap[i + k]], n), facing, 1e-6f);
    }
    const glm::vec3 a = part.positions[cap[i]], b = part.positions[cap[i + 1]],
                    c = part.positions[cap[i + 2]];
    sum += glm::dvec3(glm::cross(b - a, c - a));
  }
  EXPECT_GT(glm::dot(sum, glm::dvec3(n)) * facing, 0.0);
}

struct Case {
  const char* name;
  Mesh mesh;
  CutPlane plane;
};

std::vector<Case> ClosedCases() {
  return {
      {"box through the middle", shapes::Box({1, 2, 3}, 1), {{0.1f, 0.3f, -0.2f}, {0.3f, 1, 0.2f}}},
      // A grid line of vertices lies exactly in the plane: nothing crosses, the cap is made of
      // existing vertices only.
      {"box along a vertex row", shapes::Box({1, 1, 1}, 4), {{0, 0.5f, 0}, {0, 1, 0}}},
      // The plane runs through the box's diagonal edges, meeting vertices and edges at once.
      {"box through its diagonal", shapes::Box({1, 1, 1}, 2), {{0, 0, 0}, {1, -1, 0}}},
      // The tread of the step lies in the plane: it is the top of the lower part, whose cap covers
      // only the rest; the faces met in the plane from both sides must not make an outline.
      {"step along its tread", shapes::Step(), {{0, 1, 0}, {0, 1, 0}}},
      {"step along its tread, upside down", shapes::Step(), {{0, 1, 0}, {0, -1, 0}}},
      {"sphere off centre", shapes::Sphere(1.5f, 16, 24), {{0.2f, 0.4f, 0.1f}, {1, 2, -0.5f}}},
      {"sphere through its poles", shapes::Sphere(1, 12, 16), {{0, 0, 0}, {1, 0, 0}}},
      {"torus through both lobes", shapes::Torus(2, 0.5f, 32, 16), {{0, 0, 0.05f}, {0, 0.1f, 1}}},
      {"torus across its ring", shapes::Torus(2, 0.5f, 32, 16), {{0, 0.1f, 0}, {0.05f, 1, 0}}},
      {"torus at a vertex ring", shapes::Torus(2, 0.5f, 32, 16), {{0, 0, 0}, {0, 1, 0}}},
  };
}

TEST(MeshCut, BothPartsOfAClosedMeshAreClosedAndKeepItsVolume) {
  for (Case& c : ClosedCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(shapes::OpenEdge(c.mesh), "");
    const double volume = shapes::Volume(c.mesh);
    ASSERT_GT(volume, 0.0);
    auto cut = engine::CutMesh(c.mesh, c.plane);
    ASSERT_TRUE(cut);
    EXPECT_EQ(shapes::OpenEdge(*cut->upper), "");
    EXPECT_EQ(shapes::OpenEdge(*cut->lower), "");
    const double upper = shapes::Volume(*cut->upper), lower = shapes::Volume(*cut->lower);
    EXPECT_GT(upper, 0.0);
    EXPECT_GT(lower, 0.0);
    EXPECT_NEAR((upper + lower) / volume, 1.0, 1e-4);
    ExpectCapInPlane(*cut->upper, c.plane, -1.0f);
    ExpectCapInPlane(*cut->lower, c.plane, 1.0f);
    // Collinear outline points (a box's vertex rows) leave no triangle without area in the cap.
    for (const Mesh* part : {cut->upper.get(), cut->lower.get()}) {
      const auto& cap = part->submeshes[Cap(*part)];
      for (size_t i = 0; i < cap.size(); i += 3) {
        const glm::vec3 a = part->positions[cap[i]], b = part->positions[cap[i + 1]],
                        d = part->positions[cap[i + 2]];
        EXPECT_GT(glm::length(glm::cross(b - a, d - a)), 1e-6f * glm::dot(b - a, b - a))
            << part->name << " cap triangle " << i / 3;
      }
    }
    // Measured from off the plane a part without its cap would come out wrong.
    EXPECT_EQ(shapes::CutFault(c.mesh, c.plane, *cut), "");
    // The two caps are the same face seen from its two sides.
    EXPECT_NEAR(shapes::Area(*cut->upper, Cap(*cut->upper)), shapes::Area(*cut->lower, Cap(*cut->lower)),
                1e-4);
  }
}

TEST(MeshCut, UpperPartLiesWhereTheNormalPoints) {
  const Mesh box = shapes::Box({1, 1, 1}, 3);
  const CutPlane plane{{0, 0.25f, 0}, {0, 2, 0}};
  auto cut = engine::CutMesh(box, plane);
  ASSERT_TRUE(cut);
  for (const glm::vec3& p : cut->upper->positions) EXPECT_GE(p.y, 0.25f - 1e-6f);
  for (const glm::vec3& p : cut->lower->positions) EXPECT_LE(p.y, 0.25f + 1e-6f);
  EXPECT_NEAR(shapes::Volume(*cut->upper), 4.0 * 0.75, 1e-5);
  EXPECT_NEAR(cut->upper->bounds.min().y, 0.25f, 1e-6f);
  EXPECT_NEAR(cut->upper->bounds.max().y, 1.0f, 1e-6f);
}

TEST(MeshCut, FaceInThePlaneStaysWithThePartItBounds) {
  // The step's tread faces up at y = 1: it is the lower part's top, so that part keeps it as it
  // is and caps only the footprint of the block above; the upper part is that block alone.
  for (float side : {1.0f, -1.0f}) {
    SCOPED_TRACE(side);
    auto cut = engine::CutMesh(shapes::Step(), {{0, 1, 0}, {0, side, 0}});
    ASSERT_TRUE(cut);
    const Mesh& top = side > 0 ? *cut->upper : *cut->lower;
    const Mesh& bottom = side > 0 ? *cut->lower : *cut->upper;
    EXPECT_NEAR(top.bounds.max().x, 1.0f, 1e-6f);
    EXPECT_NEAR(shapes::Area(top, Cap(top)), 1.0, 1e-6);
    EXPECT_NEAR(shapes::Area(bottom, Cap(bottom)), 1.0, 1e-6);
    EXPECT_NEAR(shapes::Volume(top), 1.0, 1e-6);
    EXPECT_NEAR(shapes::Volume(bottom), 2.0, 1e-6);
    EXPECT_EQ(cut->upperCapLoops, 1u);
    EXPECT_EQ(cut->lowerCapLoops, 1u);
  }
}

TEST(MeshCut, ConcaveCutThroughTwoLobesCapsTwoLoops) {
  // Through the torus's axis: two discs, one for each side of the ring.
  const Mesh torus = shapes::Torus(2, 0.5f, 48, 24);
  auto cut = engine::CutMesh(torus, {{0, 0, 0.01f}, {0, 0, 1}});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->upperCapLoops, 2u);
  EXPECT_EQ(cut->lowerCapLoops, 2u);
  // Two discs of radius 0.5 (less what the polygon cuts off the circle), nothing between them.
  const double area = shapes::Area(*cut->upper, Cap(*cut->upper));
  EXPECT_NEAR(area, 2 * std::numbers::pi * 0.25, 0.02);
  for (uint32_t v : cut->upper->submeshes[Cap(*cut->upper)])
    EXPECT_GT(std::abs(cut->upper->positions[v].x), 1.4f);
}

TEST(MeshCut, RingCutCapsWithAHole) {
  const Mesh torus = shapes::Torus(2, 0.5f, 48, 24);
  auto cut = engine::CutMesh(torus, {{0, 0.01f, 0}, {0, 1, 0}});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->upperCapLoops, 2u);  // the outer rim and the hole
  EXPECT_EQ(cut->lowerCapLoops, 2u);
  // An annulus of 48-gons whose radii 2 +- x are where the plane meets the tube's 24-gon, 0.01
  // above its widest ring; no triangle covers the hole.
  const double step = 2 * std::numbers::pi / 24, tube = 0.5;
  const double x = tube - tube * (1 - std::cos(step)) * 0.01 / (tube * std::sin(step));
  const double polygon = std::sin(2 * std::numbers::pi / 48) / (2 * std::numbers::pi / 48);
  const double expected = polygon * std::numbers::pi * ((2 + x) * (2 + x) - (2 - x) * (2 - x));
  EXPECT_NEAR(shapes::Area(*cut->upper, Cap(*cut->upper)), expected, 1e-4);
  const Mesh& upper = *cut->upper;
  const auto& cap = upper.submeshes[Cap(upper)];
  for (size_t i = 0; i < cap.size(); i += 3) {
    const glm::vec3 centroid =
        (upper.positions[cap[i]] + upper.positions[cap[i + 1]] + upper.positions[cap[i + 2]]) / 3.0f;
    EXPECT_GT(glm::length(glm::vec2(centroid.x, centroid.z)), 1.45f);
  }
}

TEST(MeshCut, SeamCopiesAFewBitsApartStillCloseTheCap) {
  const Mesh sphere = shapes::Sphere(1, 16, 24, /*exactSeams=*/false);
  ASSERT_NE(shapes::OpenEdge(sphere), "");  // the seam does not meet exactly
  auto cut = engine::CutMesh(sphere, {{0, 0.3f, 0}, {0, 1, 0}});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->upperCapLoops, 1u);
  EXPECT_EQ(cut->lowerCapLoops, 1u);
  // A 24-gon inscribed in the circle where the plane meets the sphere's rings.
  const double area = shapes::Area(*cut->upper, Cap(*cut->upper));
  EXPECT_NEAR(area, std::numbers::pi * (1 - 0.09), 0.1);
  EXPECT_GT(area, 2.0);
}

TEST(MeshCut, PlaneThatDoesNotCutAnswersNone) {
  const Mesh box = shapes::Box({1, 1, 1}, 2);
  struct Miss {
    const char* name;
    CutPlane plane;
  };
  const Miss misses[] = {
      {"beside the mesh", {{0, 5, 0}, {0, 1, 0}}},
      {"below, normal pointing at it", {{0, -3, 0}, {0, 1, 0}}},
      {"on a face", {{0, 1, 0}, {0, 1, 0}}},
      {"on a face, normal pointing in", {{0, 1, 0}, {0, -1, 0}}},
      {"touching an edge", {{1, 1, 0}, {1, 1, 0}}},
      {"zero normal", {{0, 0, 0}, {0, 0, 0}}},
  };
  for (const Miss& m : misses) {
    SCOPED_TRACE(m.name);
    EXPECT_FALSE(engine::CutMesh(box, m.plane));
  }
  EXPECT_FALSE(engine::CutMesh(Mesh{}, {{0, 0, 0}, {0, 1, 0}}));
}

TEST(MeshCut, CrossingVerticesInterpolateTheirAttributes) {
  // UVs and normals that are linear in the position survive interpolation exactly.
  Mesh sphere = shapes::Sphere(1, 10, 14);
  sphere.colors.resize(sphere.positions.size());
  for (size_t i = 0; i < sphere.positions.size(); ++i) {
    const glm::vec3 p = sphere.positions[i];
    sphere.uvs[i] = {p.x * 0.5f + 0.5f, p.y * 0.25f};
    sphere.colors[i] = {p.z, 1, 0, 1};
  }
  auto cut = engine::CutMesh(sphere, {{0, 0.13f, 0}, {0.2f, 1, 0.1f}});
  ASSERT_TRUE(cut);
  for (const Mesh* part : {cut->upper.get(), cut->lower.get()}) {
    ASSERT_EQ(part->uvs.size(), part->positions.size());
    ASSERT_EQ(part->colors.size(), part->positions.size());
    ASSERT_EQ(part->normals.size(), part->positions.size());
    for (size_t s = 0; s + 1 < part->submeshes.size(); ++s)
      for (uint32_t v : part->submeshes[s]) {
        const glm::vec3 p = part->positions[v];
        EXPECT_NEAR(part->uvs[v].x, p.x * 0.5f + 0.5f, 1e-5f);
        EXPECT_NEAR(part->uvs[v].y, p.y * 0.25f, 1e-5f);
        EXPECT_NEAR(part->colors[v].x, p.z, 1e-5f);
        EXPECT_NEAR(glm::length(part->normals[v]), 1.0f, 1e-5f);
        EXPECT_GT(glm::dot(part->normals[v], glm::normalize(p)), 0.95f);  // still pointing outward
      }
  }
}

TEST(MeshCut, SubmeshesKeepTheirPlacesBeforeTheCap) {
  Mesh box = shapes::Box({1, 1, 1}, 2);
  // Split the box's triangles over three submeshes; the third lies wholly above the cut.
  auto all = box.submeshes[0];
  box.submeshes.assign(3, {});
  for (size_t i = 0; i < all.size(); i += 3) {
    const float y = (box.positions[all[i]].y + box.positions[all[i + 1]].y + box.positions[all[i + 2]].y) / 3;
    const size_t s = y > 0.9f ? 2 : (i / 3) % 2;
    box.submeshes[s].insert(box.submeshes[s].end(), all.begin() + long(i), all.begin() + long(i) + 3);
  }
  auto cut = engine::CutMesh(box, {{0, -0.3f, 0}, {0, 1, 0}});
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->upper->submeshes.size(), 4u);
  ASSERT_EQ(cut->lower->submeshes.size(), 4u);
  EXPECT_FALSE(cut->upper->submeshes[2].empty());
  EXPECT_TRUE(cut->lower->submeshes[2].empty());  // kept, so material slots still line up
  EXPECT_FALSE(cut->lower->submeshes[3].empty());
  EXPECT_EQ(shapes::OpenEdge(*cut->lower), "");
}

TEST(MeshCut, BrokenIndicesAreRefusedWithAWarning) {
  Mesh box = shapes::Box({1, 1, 1}, 1);
  box.submeshes[0].push_back(0);
  box.submeshes[0].push_back(1);
  box.submeshes[0].push_back(9999);
  engine::LogCapture log;
  EXPECT_FALSE(engine::CutMesh(box, {{0, 0, 0}, {0, 1, 0}}));
  EXPECT_TRUE(log.Contains("index 9999"));
}

TEST(MeshCut, ACutterCutsAgainAndAgain) {
  engine::MeshCutter cutter;
  const Mesh sphere = shapes::Sphere(1, 12, 16);
  const double volume = shapes::Volume(sphere);
  for (int i = 0; i < 20; ++i) {
    const float a = float(i) * 0.37f;
    auto cut = cutter.Cut(sphere, {{0.02f * float(i % 7), 0, 0}, {std::cos(a), std::sin(a), 0.3f}});
    ASSERT_TRUE(cut);
    EXPECT_NEAR((shapes::Volume(*cut->upper) + shapes::Volume(*cut->lower)) / volume, 1.0, 1e-4);
    EXPECT_EQ(shapes::OpenEdge(*cut->upper), "");
  }
}

// A NaN or infinite corner anywhere (not only the first) is refused with a warning naming it,
// before it reaches the tessellator; so is a plane that is not finite.
TEST(MeshCut, NonFiniteMeshesAndPlanesAreRefusedWithAWarning) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Bad {
    const char* name;
    size_t vertex;
    int axis;
    float value;
    const char* says;
  };
  const Mesh sphere = shapes::Sphere(1, 8, 12);
  const Bad bad[] = {
      {"NaN at the first vertex", 0, 0, nan, "vertex 0 is at"},
      {"NaN at a vertex cut through", 50, 1, nan, "vertex 50 is at"},
      {"infinity at the last vertex", sphere.positions.size() - 1, 2, inf, "is at"},
      {"minus infinity", 20, 0, -inf, "vertex 20 is at"},
      {"a span past what a float holds", 30, 1, 3e38f, "spans more than a float holds"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    Mesh mesh = sphere;
    mesh.positions[b.vertex][b.axis] = b.value;
    if (b.value == 3e38f) mesh.positions[b.vertex + 1][b.axis] = -3e38f;
    engine::LogCapture log;
    EXPECT_FALSE(engine::CutMesh(mesh, {{0, 0.1f, 0}, {0, 1, 0}}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, b.says));
  }
  for (const CutPlane& plane : {CutPlane{{nan, 0, 0}, {0, 1, 0}}, CutPlane{{0, 0, 0}, {0, inf, 0}}}) {
    engine::LogCapture log;
    EXPECT_FALSE(engine::CutMesh(sphere, plane));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "is not finite"));
  }
}

// A mesh that is not quite closed (its seam's two sides 1e-4 apart, a crack) has an outline with
// open ends: they are joined, with a warning, and both parts get their cap. A real hole (a bowl
// cut across its rim) is no crack: the cut is given up rather than capped across the hole or
// handed back with none.
TEST(MeshCut, OpenOutlinesAreMendedAcrossACrackAndRefusedAcrossAHole) {
  Mesh cracked = shapes::Sphere(1, 16, 32);
  for (size_t i = 0; i < cracked.positions.size(); ++i)
    if (cracked.uvs[i].x == 1.0f && cracked.uvs[i].y > 0.0f && cracked.uvs[i].y < 1.0f)
      cracked.positions[i].z += 1e-4f;
  {
    engine::LogCapture log;
    const CutPlane plane{{0, 0.3f, 0}, {0.1f, 1, 0}};
    auto cut = engine::CutMesh(cracked, plane);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->upperCapLoops, 1u);
    EXPECT_EQ(cut->lowerCapLoops, 1u);
    EXPECT_EQ(shapes::CutFault(cracked, plane, *cut, /*sourceClosed=*/false, 1e-4), "");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "is not closed where it was cut"));
  }

  Mesh bowl = shapes::Sphere(1, 16, 32);
  auto& tris = bowl.submeshes[0];
  size_t kept = 0;
  for (size_t i = 0; i < tris.size(); i += 3)
    if (bowl.positions[tris[i]].y + bowl.positions[tris[i + 1]].y + bowl.positions[tris[i + 2]].y < 1.5f)
      for (int k = 0; k < 3; ++k) tris[kept++] = tris[i + k];
  tris.resize(kept);
  engine::LogCapture log;
  EXPECT_FALSE(engine::CutMesh(bowl, {{0.1f, 0, 0}, {1, 0, 0}}));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "does not close"));
}

// What the cutter is given comes from glTF files: a corner that is not finite is refused there,
// naming the primitive and the vertex, before any mesh is made of it.
TEST(MeshCut, GltfMeshWithANonFiniteCornerIsRefusedAtLoad) {
  auto triangle = [](float lastX) {
    const float corners[] = {0, 0, 0, 1, 0, 0, lastX, 1, 0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(corners);
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data;
    for (size_t i = 0; i < sizeof corners; i += 3) {  // 36 bytes: whole groups of three
      const uint32_t n = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
      for (int shift : {18, 12, 6, 0}) data += digits[(n >> shift) & 63];
    }
    return R"({"asset": {"version": "2.0"},
      "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,)" +
           data + R"("}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],
      "meshes": [{"name": "tri", "primitives": [{"attributes": {"POSITION": 0}}]}]})";
  };
  auto load = [](const std::string& text) {
    return engine::LoadGltfMesh("meshes/tri.gltf",
                                {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  };
  ASSERT_EQ(load(triangle(0.5f))->positions.size(), 3u);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    try {
      load(triangle(bad));
      ADD_FAILURE() << "loaded a corner at " << bad;
    } catch (const engine::LoadError& e) {
      EXPECT_NE(std::string(e.what()).find("POSITION 2 is not finite"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
