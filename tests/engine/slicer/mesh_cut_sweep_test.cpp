// Many cuts where cutters go wrong: planes a hair from a vertex (the pole of a sphere, where many
// edges meet), seeded random planes through dense meshes, and the shipped fruit cut where the
// knife meets it. Every cut must give two closed parts; see shapes::CutFault.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "engine/io/package.h"
#include "engine/log/log.h"
#include "engine/render/gltf_loader.h"
#include "engine/slicer/mesh_cut.h"
#include "tests/engine/slicer/shapes.h"

namespace {

using engine::CutPlane;
using engine::Mesh;

// Whether the plane has vertices clearly on both sides, so a cut must come back.
bool Crosses(const Mesh& mesh, const CutPlane& plane) {
  const glm::vec3 n = glm::normalize(plane.normal);
  float low = 0, high = 0, extent = 0;
  for (const glm::vec3& p : mesh.positions) {
    const float d = glm::dot(p - plane.point, n);
    low = std::min(low, d), high = std::max(high, d), extent = std::max(extent, std::abs(d));
  }
  return high > 2e-6f * extent && low < -2e-6f * extent;
}

// Cuts and checks; answers "" or what went wrong, with the plane.
std::string CutAndCheck(engine::MeshCutter& cutter, const Mesh& mesh, const CutPlane& plane) {
  const bool crosses = Crosses(mesh, plane);
  auto cut = cutter.Cut(mesh, plane);
  char where[160];
  std::snprintf(where, sizeof where, "plane (%.9g, %.9g, %.9g) facing (%.9g, %.9g, %.9g): ", plane.point.x,
                plane.point.y, plane.point.z, plane.normal.x, plane.normal.y, plane.normal.z);
  if (!cut) return crosses ? where + std::string("no cut") : "";
  const std::string fault = shapes::CutFault(mesh, plane, *cut);
  return fault.empty() ? "" : where + fault;
}

// Planes through points a small distance above or below a vertex where many edges meet, tilted
// up to 17 degrees: the outline there is only a few float steps across, so its crossings lie a
// hair apart.
TEST(MeshCutSweep, PlanesAHairFromAPoleOrARingKeepBothPartsClosed) {
  const Mesh sphere = shapes::Sphere(1, 16, 32);
  ASSERT_EQ(shapes::OpenEdge(sphere), "");
  const float ring = -std::cos(std::numbers::pi_v<float> / 16);  // the first ring above the lower pole
  struct Anchor {
    const char* name;
    glm::vec3 at;
  };
  engine::MeshCutter cutter;
  std::mt19937 random(15);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const Anchor& anchor : {Anchor{"pole", {0, -1, 0}}, Anchor{"ring", {0, ring, 0}}})
    for (float distance : {5e-7f, 1.5e-6f, 3e-6f, 1e-5f, 3e-5f, 1e-4f}) {
      SCOPED_TRACE(std::string(anchor.name) + " " + std::to_string(distance));
      int failed = 0, cuts = 0;
      std::string first;
      for (int i = 0; i < 24; ++i) {
        const float tilt = unit(random) * 17.0f * std::numbers::pi_v<float> / 180.0f;
        const float turn = unit(random) * 2.0f * std::numbers::pi_v<float>;
        const glm::vec3 normal(std::sin(tilt) * std::cos(turn), std::cos(tilt),
                               std::sin(tilt) * std::sin(turn));
        const CutPlane plane{anchor.at + glm::vec3(0, i % 2 ? distance : -distance, 0), normal};
        cuts += Crosses(sphere, plane);
        const std::string fault = CutAndCheck(cutter, sphere, plane);
        if (!fault.empty() && failed++ == 0) first = fault;
      }
      EXPECT_EQ(failed, 0) << first;
      EXPECT_GT(cuts, 0);
    }
}

// Random planes through the middle of dense meshes, seeded so a failure comes back.
TEST(MeshCutSweep, SeededRandomPlanesThroughDenseMeshes) {
  struct Dense {
    const char* name;
    Mesh mesh;
    int planes;
  };
  const Dense meshes[] = {
      {"sphere of 10k triangles", shapes::Sphere(1, 64, 80), 40},
      {"torus of 10k triangles", shapes::Torus(2, 0.5f, 100, 50), 40},
      {"sphere of 100k triangles", shapes::Sphere(1, 200, 250), 16},
  };
  engine::MeshCutter cutter;
  for (const Dense& d : meshes) {
    SCOPED_TRACE(d.name);
    ASSERT_EQ(shapes::OpenEdge(d.mesh), "");
    std::mt19937 random(723);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    const glm::vec3 reach = d.mesh.bounds.extents * 0.8f;
    for (int i = 0; i < d.planes; ++i) {
      glm::vec3 normal(coord(random), coord(random), coord(random));
      const glm::vec3 point = glm::vec3(coord(random), coord(random), coord(random)) * reach;
      if (glm::length(normal) < 0.1f) normal = {0, 1, 0};
      EXPECT_EQ(CutAndCheck(cutter, d.mesh, {point, normal}), "");
    }
  }
}

// The upper part of a sphere cut at distance h from its centre holds the cap volume
// pi (1 - h)^2 (2 + h) / 3; the mesh is a polyhedron inside the sphere, so compare shares.
TEST(MeshCutSweep, SphereHalvesHoldTheirCapsShareOfTheVolume) {
  const Mesh sphere = shapes::Sphere(1, 64, 128);
  const double whole = shapes::Volume(sphere);
  engine::MeshCutter cutter;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  for (int i = 0; i < 12; ++i) {
    glm::vec3 normal =
        glm::normalize(glm::vec3(coord(random), coord(random), coord(random)) + glm::vec3(0, 0.01f, 0));
    const double h = 0.9 * coord(random);
    const CutPlane plane{normal * float(h), normal};
    auto cut = cutter.Cut(sphere, plane);
    ASSERT_TRUE(cut);
    // Measured from a point well off the plane, where a missing cap cannot cancel out.
    const glm::dvec3 off = glm::dvec3(normal) * (h + 0.5);
    const double cap = std::numbers::pi * (1 - h) * (1 - h) * (2 + h) / 3;
    EXPECT_NEAR(shapes::Volume(*cut->upper, off) / whole, cap / (4 * std::numbers::pi / 3), 2e-3) << h;
    EXPECT_NEAR(shapes::Volume(*cut->lower, off) / whole, 1 - cap / (4 * std::numbers::pi / 3), 2e-3) << h;
  }
}

// The shipped fruit slice cut by the knife's plane near its top, where its vertices crowd: it is
// not quite closed (its top vertex is split into copies a few millionths apart, leaving slits), so
// the outline's ends are joined and every position still gets both caps.
TEST(MeshCutSweep, ShippedLimeSliceCutNearItsTopKeepsBothCaps) {
  const std::string path = std::string(KESTRUM_SOURCE_DIR) + "/assets/resources/meshes/lime.glb";
  auto bytes = engine::ReadFileBytes(path);
  ASSERT_TRUE(bytes) << path;
  auto lime = engine::LoadGltfMesh("meshes/lime.glb#slice4", *bytes);
  ASSERT_TRUE(lime);
  const float top = lime->bounds.max().z;
  ASSERT_GT(top, 0.1f);
  engine::MeshCutter cutter;
  engine::LogCapture log;
  for (int i = 0; i < 200; ++i) {
    const CutPlane plane{{0, 0, 0.094f + (top - 0.094f) * float(i) / 200.0f}, {0, 0, 1}};
    SCOPED_TRACE(plane.point.z);
    auto cut = cutter.Cut(*lime, plane);
    ASSERT_TRUE(cut);
    EXPECT_GE(cut->upperCapLoops, 1u);
    EXPECT_GE(cut->lowerCapLoops, 1u);
    // The slits leak a little volume; a missing cap would leak its whole cone.
    EXPECT_EQ(shapes::CutFault(*lime, plane, *cut, /*sourceClosed=*/false, 1e-3), "");
  }
  // Said once, not at every cut.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "is not closed where it was cut"));
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1);
}

// The long sweep behind the figures in the cutter's notes; run with
// --gtest_also_run_disabled_tests.
TEST(MeshCutSweep, DISABLED_ThousandRandomPlanesThrough100kTriangles) {
  const Mesh sphere = shapes::Sphere(1, 200, 250);
  engine::MeshCutter cutter;
  std::mt19937 random(100000);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  int failed = 0;
  for (int i = 0; i < 1000; ++i) {
    glm::vec3 normal(coord(random), coord(random), coord(random));
    if (glm::length(normal) < 0.1f) normal = {0, 1, 0};
    const glm::vec3 point = glm::vec3(coord(random), coord(random), coord(random)) * 0.8f;
    const std::string fault = CutAndCheck(cutter, sphere, {point, normal});
    if (!fault.empty() && failed++ < 5) ADD_FAILURE() << fault;
  }
  EXPECT_EQ(failed, 0);
}

}  // namespace
